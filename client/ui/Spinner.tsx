import { Loader2 } from "lucide-react";

export function Spinner({ size = 20, className = "" }: { size?: number; className?: string }) {
  return <Loader2 aria-hidden size={size} className={`animate-spin ${className}`} />;
}

/** A spinner centred on the whole screen, with an optional line below it. */
export function FullScreenSpinner({ label }: { label?: string }) {
  return (
    <div className="flex min-h-screen flex-col items-center justify-center gap-3 bg-page text-muted" role="status">
      <Spinner size={32} className="text-brand" />
      {label && <p className="text-sm">{label}</p>}
    </div>
  );
}
