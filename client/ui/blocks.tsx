// Small building blocks shared by the dashboard tabs and the pages they lead to.
import type { ReactNode } from "react";
import { Link } from "react-router";
import { Plus } from "lucide-react";

/** A small upper-case title, with an optional link label at the right. */
export function SectionTitle({ children, linkLabel, to, onLinkClick }: { children: ReactNode; linkLabel?: string; to?: string; onLinkClick?: () => void }) {
  return (
    <div className="mb-3 flex items-center justify-between">
      <h2 className="text-xs font-bold uppercase tracking-wider text-muted">{children}</h2>
      {linkLabel &&
        (to ? (
          <Link to={to} className="text-xs font-semibold text-brand hover:underline">
            {linkLabel}
          </Link>
        ) : (
          <button type="button" onClick={onLinkClick} className="text-xs font-semibold text-brand hover:underline">
            {linkLabel}
          </button>
        ))}
    </div>
  );
}

/** A label preceded by a plus sign on a gradient of the given colour; a link or an action. */
export function CreateButton({ label, color = "#8b5cf6", to, onClick }: { label: string; color?: string; to?: string; onClick?: () => void }) {
  const className = "inline-flex items-center gap-1.5 rounded-xl px-3.5 py-2 text-sm font-semibold text-white shadow-sm transition hover:brightness-110";
  const style = { backgroundImage: `linear-gradient(135deg, ${color}, color-mix(in srgb, ${color} 70%, black))` };
  const content = (
    <>
      <Plus size={16} aria-hidden />
      {label}
    </>
  );
  return to ? (
    <Link to={to} className={className} style={style}>
      {content}
    </Link>
  ) : (
    <button type="button" onClick={onClick} className={className} style={style}>
      {content}
    </button>
  );
}

/** A round icon, a title and a one-line description, centred. */
export function EmptyCard({ icon, title, description }: { icon: ReactNode; title: string; description: string }) {
  return (
    <div className="flex flex-col items-center rounded-2xl border border-line bg-surface px-6 py-10 text-center">
      <div className="mb-3 flex h-12 w-12 items-center justify-center rounded-full bg-surface-2 text-brand">{icon}</div>
      <p className="font-semibold text-ink">{title}</p>
      <p className="mt-1 text-sm text-muted">{description}</p>
    </div>
  );
}

/** One line of text in a dashed frame. */
export function DashedNote({ children }: { children: ReactNode }) {
  return <p className="rounded-xl border border-dashed border-line px-4 py-3 text-center text-sm text-muted">{children}</p>;
}
