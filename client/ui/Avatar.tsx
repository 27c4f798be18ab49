import type { CSSProperties, ReactNode } from "react";

/** A round picture, or the given initials on a tinted disc; an optional ring colour. */
export function Avatar({
  photoURL,
  initials,
  size = 40,
  ringColor,
  className = "",
  children,
}: {
  photoURL?: string | null;
  initials: string;
  size?: number;
  ringColor?: string;
  className?: string;
  children?: ReactNode;
}) {
  const style: CSSProperties = { width: size, height: size, fontSize: Math.max(10, Math.round(size * 0.36)) };
  if (ringColor) style.boxShadow = `0 0 0 2px ${ringColor}`;
  return (
    <span className={`relative inline-flex shrink-0 ${className}`} style={{ width: size, height: size }}>
      <span
        className="flex h-full w-full items-center justify-center overflow-hidden rounded-full bg-surface-2 font-bold text-ink"
        style={style}
        aria-hidden
      >
        {photoURL ? <img src={photoURL} alt="" className="h-full w-full object-cover" /> : initials}
      </span>
      {children}
    </span>
  );
}
