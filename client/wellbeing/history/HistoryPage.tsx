import { History } from "lucide-react";
import { SkeletonRows } from "../../ui/SkeletonRows";
import { useCheckinHistory } from "../core/checkinHooks";
import { formatWeekKey } from "../../core/calendar/week";
import { TONE_COLORS, answerLabel, statusBadge, submissionDate, valueTone } from "./historyFormat";

export default function HistoryPage() {
  const { isLoading, checkins, error, hasPermissionError } = useCheckinHistory(24);
  return (
    <div className="mx-auto w-full max-w-[900px]">
      <header className="mb-6">
        <h1 className="flex items-center gap-2 text-2xl font-bold">
          <History size={24} aria-hidden /> Historique des check-ins
        </h1>
        <p className="text-sm text-muted">{"Vos " + checkins.length + " derniers check-ins"}</p>
      </header>
      {isLoading ? (
        <SkeletonRows rows={4} height={120} />
      ) : error ? (
        <div role="alert" className="rounded-2xl border border-danger/40 bg-danger/10 p-6 text-sm text-danger">
          {hasPermissionError ? "Erreur d'acces aux donnees. Contactez votre administrateur." : error.message}
        </div>
      ) : checkins.length === 0 ? (
        <div className="rounded-2xl border border-line bg-surface p-8 text-center">
          <p className="font-semibold">Aucun check-in pour le moment.</p>
          <p className="mt-1 text-sm text-muted">Votre historique apparaitra ici apres votre premier check-in.</p>
        </div>
      ) : (
        <ul className="grid grid-cols-1 gap-4 lg:grid-cols-2">
          {checkins.map((c) => {
            const badge = statusBadge(c.status);
            const tint = c.score !== undefined ? TONE_COLORS[valueTone(c.score)] : undefined;
            return (
              <li
                key={c.id}
                data-testid="history-card"
                className="rounded-2xl border border-line bg-surface p-5"
                style={tint ? { backgroundColor: `${tint}14`, borderColor: `${tint}55` } : undefined}
              >
                <div className="flex items-center justify-between gap-2">
                  <span className="font-bold">{formatWeekKey(c.weekKey)}</span>
                  {badge && <span className="rounded-full bg-surface-2 px-2.5 py-0.5 text-xs font-semibold text-muted">{badge}</span>}
                  {c.score !== undefined && (
                    <span className="text-lg font-extrabold" style={{ color: tint }}>
                      {c.score.toFixed(1)}
                    </span>
                  )}
                </div>
                {c.answers && (
                  <div className="mt-3 flex justify-between gap-2">
                    {Object.entries(c.answers).map(([key, value]) => (
                      <div key={key} className="flex flex-col items-center">
                        <span className="text-[11px] text-muted">{answerLabel(key)}</span>
                        <span className="font-bold" style={{ color: typeof value === "number" ? TONE_COLORS[valueTone(value)] : undefined }}>
                          {value}
                        </span>
                      </div>
                    ))}
                  </div>
                )}
                <p className="mt-3 text-xs text-muted">{submissionDate(c.submittedAt)}</p>
              </li>
            );
          })}
        </ul>
      )}
    </div>
  );
}
