import type { ReactNode } from "react";

/** A titled page: a heading over a content column at most 900 px wide. */
export function OverlayPage({ title, actions, children }: { title: ReactNode; actions?: ReactNode; children: ReactNode }) {
  return (
    <div className="mx-auto w-full max-w-[900px]">
      <header className="mb-6 flex items-center justify-between gap-4">
        <h1 className="text-2xl font-bold text-ink">{title}</h1>
        {actions}
      </header>
      <div>{children}</div>
    </div>
  );
}
