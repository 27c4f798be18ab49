/** Grey placeholder rows shown while a list loads. */
export function SkeletonRows({ rows = 3, height = 56 }: { rows?: number; height?: number }) {
  return (
    <div className="flex flex-col gap-3" aria-hidden>
      {Array.from({ length: rows }, (_, i) => (
        <div key={i} className="animate-pulse rounded-xl bg-surface-2" style={{ height }} />
      ))}
    </div>
  );
}
