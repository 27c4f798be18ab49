// The rows of the per-team details page: every allowed team below the scope with one indicator
// of its pulse document, its members by primaryServiceId, indented by level, in the order of
// its path of names.
import { servicesToRead, type ServiceRef } from "../core/insights";
import type { AnalyticsDocument, PulseDocument } from "../core/managerStatsTypes";

export type Metric = "pulse" | "mood" | "participation";

export const METRICS: Record<Metric, { title: string; description: string; color: string }> = {
  pulse: { title: "Score Pulse", description: "Santé globale de vos équipes", color: "#6366F1" },
  mood: { title: "Voda moyen", description: "Bien-être de vos équipes", color: "#EF4444" },
  participation: { title: "Participation", description: "Taux de check-in de vos équipes", color: "#22C55E" },
};

/** "pulse" when the key is missing or anything else. */
export const metricOf = (key: string | null): Metric => (key === "mood" || key === "participation" ? key : "pulse");

export interface TeamRow {
  serviceId: string;
  serviceName: string;
  parentId: string | null;
  level: number;
  value: number | null;
  delta: number | null;
  isAnonymized: boolean;
  hasNoData: boolean;
  memberCount: number;
}

/** The teams listed: the allowed services below the scope (every allowed one for Global). */
export function teamsBelow(scope: string | null, allowed: string[], services: ServiceRef[]): string[] {
  return scope === null ? [...allowed] : servicesToRead(scope, allowed, services).slice(1);
}

/** The last two pulse history values, when both are numbers: their difference, rounded. */
export function measuredPulseChange(analytics: AnalyticsDocument | null): number | null {
  const h = analytics?.pulseHistory ?? [];
  if (h.length < 2) return null;
  const [a, b] = [h[h.length - 2]?.value, h[h.length - 1]?.value];
  return typeof a === "number" && typeof b === "number" ? Math.round(b - a) : null;
}

function figures(metric: Metric, pulse: PulseDocument | null): { value: number | null; delta: number | null } {
  const n = (v: unknown) => (typeof v === "number" ? v : null);
  if (metric === "mood") return { value: n(pulse?.mood?.global), delta: n(pulse?.mood?.trend) };
  if (metric === "participation") return { value: n(pulse?.checkin?.rate), delta: n(pulse?.checkin?.trend) };
  return { value: n(pulse?.pulseScore), delta: n(pulse?.pulseDelta) };
}

const collator = new Intl.Collator("fr");

export function teamRows(input: {
  scope: string | null;
  metric: Metric;
  allowed: string[];
  services: ServiceRef[];
  primaryServiceIds: (string | undefined)[];
  documents: ReadonlyMap<string, { pulse: PulseDocument | null; analytics: AnalyticsDocument | null }>;
}): TeamRow[] {
  const { scope, metric, allowed, services, primaryServiceIds, documents } = input;
  const byId = new Map(services.map((s) => [s.id, s]));
  const allowedSet = new Set(allowed);
  const ancestors = (id: string) => {
    const out: ServiceRef[] = [];
    const seen = new Set<string>();
    for (let p = byId.get(id)?.parentId ?? null; p && !seen.has(p); p = byId.get(p)?.parentId ?? null) {
      seen.add(p);
      const parent = byId.get(p);
      if (parent) out.unshift(parent);
    }
    return out;
  };
  const own = new Map<string, number>();
  for (const id of primaryServiceIds) if (id && allowedSet.has(id)) own.set(id, (own.get(id) ?? 0) + 1);
  const members = (id: string): number => {
    let total = own.get(id) ?? 0;
    for (const s of services) if (s.parentId === id && allowedSet.has(s.id) && s.id !== id) total += members(s.id);
    return total;
  };
  const base = scope === null ? 0 : ancestors(scope).length + 1;
  const rows: { row: TeamRow; path: string }[] = [];
  for (const id of teamsBelow(scope, allowed, services)) {
    const service = byId.get(id);
    if (!service) continue;
    const docs = documents.get(id) ?? { pulse: null, analytics: null };
    const { value, delta } = figures(metric, docs.pulse);
    const measured = metric === "pulse" ? measuredPulseChange(docs.analytics) : null;
    const chain = ancestors(id);
    rows.push({
      row: {
        serviceId: id,
        serviceName: service.name,
        parentId: service.parentId,
        level: chain.length - base,
        value,
        delta: measured ?? delta,
        isAnonymized: docs.pulse?.isAnonymized === true,
        hasNoData: docs.pulse ? docs.pulse.hasNoData === true : true,
        memberCount: members(id),
      },
      path: [...chain.map((s) => s.name), service.name].join(" > "),
    });
  }
  return rows.sort((a, b) => collator.compare(a.path, b.path)).map((r) => r.row);
}

/** The value as the row writes it. */
export function writtenValue(metric: Metric, value: number): string {
  if (metric === "mood") return `${value.toFixed(1)}/5`;
  if (metric === "participation") return `${Math.round(value)}%`;
  return `${Math.round(value)}/100`;
}

/** The change as the row writes it: participation rounded with "%", otherwise one decimal. */
export function writtenChange(metric: Metric, delta: number): string {
  const sign = delta > 0 ? "+" : "";
  return metric === "participation" ? `${sign}${Math.round(delta)}%` : `${sign}${delta.toFixed(1)}`;
}

export const teamCount = (n: number) => `${n} ${n === 1 ? "équipe" : "équipes"}`;
