// "/manager/team-details?metric=": one indicator for every team below the selected scope.
import { Link, useSearchParams } from "react-router";
import { Activity, AlertTriangle, ArrowDownRight, ArrowUpRight, Folder, Heart, Lock, Users } from "lucide-react";
import { useOrg } from "../../core/session/OrgProvider";
import { useManagerScope } from "../core/ManagerScopeProvider";
import { semantic } from "../core/colors";
import { SkeletonRows } from "../../ui/SkeletonRows";
import { METRICS, metricOf, teamCount, writtenChange, writtenValue } from "./teamDetails";
import { useTeamPulseDetails } from "./useTeamPulseDetails";

const ICONS = { pulse: Activity, mood: Heart, participation: Users } as const;

export default function TeamDetailsPage() {
  const [params] = useSearchParams();
  const metric = metricOf(params.get("metric"));
  const { scope } = useManagerScope();
  const { getServiceById } = useOrg();
  const { rows, isLoading, error } = useTeamPulseDetails(scope, metric);
  const m = METRICS[metric];
  const Icon = ICONS[metric];
  const scopeName = scope === null ? "Global" : (getServiceById(scope)?.name ?? "");

  let body;
  if (isLoading && rows.length === 0) body = <SkeletonRows rows={5} />;
  else if (error)
    body = (
      <p className="flex items-center gap-2" style={{ color: semantic.danger }}>
        <AlertTriangle size={18} aria-hidden />
        Erreur de chargement
      </p>
    );
  else if (rows.length === 0)
    body = (
      <p className="flex items-center gap-2 text-muted">
        <Users size={18} aria-hidden />
        Aucune équipe dans ce périmètre
      </p>
    );
  else
    body = (
      <ul className="divide-y divide-line rounded-2xl border border-line bg-surface" data-testid="team-rows">
        {rows.map((r) => (
          <li key={r.serviceId} className="flex items-center gap-3 px-4 py-3" style={{ paddingLeft: 16 + 20 * Math.min(r.level, 2) }}>
            <Folder size={16} aria-hidden />
            <span className="font-semibold">{r.serviceName}</span>
            <span className="text-xs text-muted">{r.memberCount} collab.</span>
            <span className="ml-auto flex items-center gap-2 text-sm font-semibold">
              {r.isAnonymized ? (
                <>
                  <Lock size={14} color={semantic.warning} aria-hidden />
                  ***
                </>
              ) : r.hasNoData || r.value === null ? (
                "--"
              ) : (
                <>
                  {writtenValue(metric, r.value)}
                  {r.delta !== null && r.delta !== 0 && (
                    <span className="flex items-center" style={{ color: r.delta > 0 ? semantic.success : semantic.danger }}>
                      {r.delta > 0 ? <ArrowUpRight size={14} aria-hidden /> : <ArrowDownRight size={14} aria-hidden />}
                      {writtenChange(metric, r.delta)}
                    </span>
                  )}
                </>
              )}
            </span>
          </li>
        ))}
      </ul>
    );

  return (
    <div className="space-y-4">
      <Link to="/manager/live" className="text-sm text-brand hover:underline">
        ← Retour au Live
      </Link>
      <header
        className="flex items-center gap-3 rounded-2xl p-5 text-white"
        style={{ background: `linear-gradient(135deg, ${m.color}, ${m.color}99)` }}
      >
        <Icon size={24} aria-hidden />
        <div>
          <h1 className="text-xl font-extrabold" data-testid="team-details-title">
            {m.title}
          </h1>
          <p className="text-sm opacity-90">{m.description}</p>
          <p className="text-sm font-semibold">{scopeName}</p>
        </div>
        <span className="ml-auto text-sm font-semibold" data-testid="team-count">
          {teamCount(rows.length)}
        </span>
      </header>
      {body}
    </div>
  );
}
