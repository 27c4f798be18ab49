// "/manager/insights": the insights of the selected scope as an alert overview with a time assessment.
import { AlertTriangle, Check, CheckCircle2, Folder, Lightbulb } from "lucide-react";
import { useOrg } from "../../core/session/OrgProvider";
import { useManagerScope } from "../core/ManagerScopeProvider";
import { useManagerInsights } from "../core/useManagerInsights";
import { useManagerWeeklyStats } from "../core/useManagerWeeklyStats";
import { KpiInfoButton } from "../core/KpiBibliProvider";
import { semantic } from "../core/colors";
import type { RankedInsight } from "../core/insights";
import { SkeletonRows } from "../../ui/SkeletonRows";
import {
  TIME_CLASSES,
  URGENCIES,
  assessmentLine,
  bannerCounts,
  dimensionChip,
  isActionable,
  isMoodDimension,
  positives,
  serviceCards,
  timeAssessment,
  timeClass,
  topActions,
  urgency,
  weeksText,
} from "./insightsView";

function Banner({ actionable }: { actionable: RankedInsight[] }) {
  const counts = bannerCounts(actionable);
  const parts = [
    { n: counts.urgent, label: counts.urgent > 1 ? "Urgences" : "Urgence", color: URGENCIES.urgent.color, pulse: true },
    { n: counts.action, label: "À traiter", color: URGENCIES.action.color, pulse: false },
    { n: counts.watch, label: "À surveiller", color: URGENCIES.watch.color, pulse: false },
  ].filter((p) => p.n > 0);
  return (
    <section className="flex items-center gap-6 rounded-2xl border border-line bg-surface p-5" data-testid="insights-banner">
      {parts.length === 0 ? (
        <p className="flex items-center gap-2 font-semibold" style={{ color: semantic.success }}>
          <CheckCircle2 size={20} aria-hidden />
          Aucune alerte — Tout va bien !
        </p>
      ) : (
        parts.map((p, i) => (
          <div key={p.label} className={`flex items-center gap-3 ${i > 0 ? "border-l border-line pl-6" : ""}`}>
            <span className="text-3xl font-extrabold">{p.n}</span>
            <span className={`h-2.5 w-2.5 rounded-full ${p.pulse ? "animate-pulse" : ""}`} style={{ background: p.color }} />
            <span className="text-sm">{p.label}</span>
          </div>
        ))
      )}
    </section>
  );
}

function Card({ name, insights, worst }: ReturnType<typeof serviceCards>[number]) {
  const head = URGENCIES[worst];
  const rows = insights.filter((i) => !isMoodDimension(i));
  const dimensions = insights.filter(isMoodDimension);
  return (
    <article className="overflow-hidden rounded-2xl border border-line bg-surface">
      <header className="flex items-center gap-2 p-4" style={{ background: `${head.color}1A` }}>
        <Folder size={16} aria-hidden />
        <h3 className="font-semibold">{name}</h3>
        <span className="text-xs text-muted">
          {insights.length} {insights.length > 1 ? "alertes détectées" : "alerte détectée"}
        </span>
        <span className="ml-auto rounded-full px-2 py-0.5 text-xs text-white" style={{ background: head.color }}>
          {head.label}
        </span>
      </header>
      <ul className="space-y-3 p-4">
        {rows.map((i, n) => {
          const t = TIME_CLASSES[timeClass(i.weeksAffected)];
          return (
            <li key={n} className="flex gap-2 text-sm">
              <span className="mt-1.5 h-2 w-2 shrink-0 rounded-full" style={{ background: URGENCIES[urgency(i)].color }} />
              <div className="flex-1">
                <p className="font-semibold">{i.title}</p>
                {i.description && <p className="text-xs text-muted">{i.description}</p>}
              </div>
              <span className="h-fit rounded-full px-2 py-0.5 text-xs" style={{ color: t.color, background: t.tint }}>
                {weeksText(i.weeksAffected)}
              </span>
            </li>
          );
        })}
      </ul>
      {dimensions.length > 0 && (
        <div className="px-4 pb-4">
          <p className="mb-2 text-xs text-muted">Dimensions mood impactées</p>
          <div className="flex flex-wrap gap-2">
            {dimensions.map((i, n) => {
              const color = i.severity === "critical" ? "#EF4444" : "#F59E0B";
              return (
                <span key={n} className="rounded-full px-2 py-0.5 text-xs" style={{ color, background: `${color}1A` }}>
                  {dimensionChip(i)}
                </span>
              );
            })}
          </div>
        </div>
      )}
    </article>
  );
}

function Assessment({ actionable }: { actionable: RankedInsight[] }) {
  const a = timeAssessment(actionable);
  const color = a.tone === "chronic" ? semantic.danger : a.tone === "recurring" ? semantic.warning : semantic.success;
  return (
    <section>
      <h2 className="mb-2 font-semibold">Bilan temporel</h2>
      <div className="rounded-2xl border p-4 text-sm" style={{ borderColor: color, background: `${color}1A` }}>
        <p className="font-semibold" style={{ color }}>
          {a.heading}
        </p>
        <p className="mt-1">{a.sentence}</p>
        {a.listed.map((i, n) => (
          <p key={n} className="mt-1">
            {assessmentLine(i)}
          </p>
        ))}
      </div>
    </section>
  );
}

export default function InsightsPage() {
  const { scope } = useManagerScope();
  const { getServiceById } = useOrg();
  const { insights, isLoading, error } = useManagerInsights(scope);
  const { displayedWeekLabel } = useManagerWeeklyStats(scope);
  const scopeName = scope === null ? "Global" : (getServiceById(scope)?.name ?? "");
  const actionable = insights.filter(isActionable);
  const actions = topActions(actionable);
  const good = positives(insights);

  let body;
  if (isLoading && insights.length === 0) body = <SkeletonRows rows={4} />;
  else if (error)
    body = (
      <p className="flex items-center gap-2" style={{ color: semantic.danger }}>
        <AlertTriangle size={18} aria-hidden />
        Erreur de chargement
      </p>
    );
  else
    body = (
      <div className="space-y-6">
        <Banner actionable={actionable} />
        {actionable.length === 0 ? (
          <section className="flex flex-col items-center gap-1 rounded-2xl border border-line bg-surface p-6 text-center">
            <CheckCircle2 size={28} color={semantic.success} aria-hidden />
            <p className="font-semibold">Aucun signal négatif</p>
            <p className="text-sm text-muted">Tout va bien dans votre périmètre</p>
          </section>
        ) : (
          <>
            <div className="grid gap-4 md:grid-cols-2">
              {serviceCards(actionable, scopeName).map((card) => (
                <Card key={card.name} {...card} />
              ))}
            </div>
            <Assessment actionable={actionable} />
          </>
        )}
        {(actions.length > 0 || good.length > 0) && (
          <div className="grid gap-4 md:grid-cols-2">
            <section className="rounded-2xl border border-line bg-surface p-4">
              <h2 className="mb-2 font-semibold">Top actions recommandées</h2>
              <ol className="list-decimal space-y-1 pl-5 text-sm">
                {actions.map((a) => (
                  <li key={a}>{a}</li>
                ))}
              </ol>
            </section>
            <section className="rounded-2xl border border-line bg-surface p-4">
              <h2 className="mb-2 font-semibold">Points positifs</h2>
              <ul className="space-y-1 text-sm">
                {good.map((i) => (
                  <li key={i.title} className="flex gap-2">
                    <Check size={16} color={semantic.success} aria-hidden className="mt-0.5 shrink-0" />
                    <span>
                      <span className="font-semibold">{i.title}</span>
                      {i.description && <span className="block text-xs text-muted">{i.description}</span>}
                    </span>
                  </li>
                ))}
              </ul>
            </section>
          </div>
        )}
      </div>
    );

  return (
    <div className="space-y-4">
      <header className="flex items-start justify-between">
        <div>
          <h1 className="flex items-center gap-2 text-2xl font-extrabold" data-testid="insights-title">
            <Lightbulb size={24} aria-hidden />
            Insights{scopeName ? ` — ${scopeName}` : ""}
          </h1>
          <p className="text-sm text-muted">{displayedWeekLabel}</p>
        </div>
        <KpiInfoButton keys={["pulse", "mood", "participation"]} />
      </header>
      {body}
    </div>
  );
}
