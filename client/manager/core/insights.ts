// How the manager views gather, de-duplicate and rank the insights of the weekly documents.
import type { Insight, WeeklyStats } from "./managerStatsTypes";

export interface ServiceRef {
  id: string;
  name: string;
  parentId: string | null;
}

export interface RankedInsight extends Insight {
  serviceId: string;
  serviceName: string;
  impactedCount: number;
  period: NonNullable<Insight["period"]>;
  priorityScore: number;
}

const SEVERITY_BASE: Record<string, number> = { critical: 40, warning: 25, info: 10, success: 5 };
const PERIOD_BONUS: Record<string, number> = { "4weeks": 10, historical: 15 };

export function priorityScore(insight: Pick<Insight, "severity" | "delta" | "period">, impactedCount: number): number {
  let score = SEVERITY_BASE[insight.severity] ?? 0;
  if (typeof insight.delta === "number" && insight.delta < 0) score += Math.min(2 * Math.abs(insight.delta), 20);
  if (impactedCount > 0) score += Math.min(0.5 * impactedCount, 15);
  score += PERIOD_BONUS[insight.period ?? "week"] ?? 0;
  return Math.min(Math.floor(score + 0.5), 100);
}

/**
 * The services whose weekly documents are read: every allowed service for the organisation-wide
 * scope; otherwise the scope, then its allowed descendants depth first in the order of the allowed
 * list, each reached only through allowed parents.
 */
export function servicesToRead(scope: string | null, allowed: string[], services: ServiceRef[]): string[] {
  if (scope === null) return [...allowed];
  const parentOf = new Map(services.map((s) => [s.id, s.parentId]));
  const out: string[] = [scope];
  const seen = new Set(out);
  const below = (parent: string) => {
    for (const id of allowed) {
      if (seen.has(id) || parentOf.get(id) !== parent) continue;
      seen.add(id);
      out.push(id);
      below(id);
    }
  };
  below(scope);
  return out;
}

/** Enriches, de-duplicates down the hierarchy, suppresses and ranks the gathered insights. */
export function rankInsights(
  order: string[],
  documents: ReadonlyMap<string, WeeklyStats | null>,
  services: ServiceRef[],
): RankedInsight[] {
  const byId = new Map(services.map((s) => [s.id, s]));
  const gathered = new Map<string, RankedInsight[]>();
  for (const id of order) {
    const doc = documents.get(id);
    if (!doc || doc.isAnonymized === true || !Array.isArray(doc.insights)) continue;
    const impactedCount = typeof doc.memberCount === "number" ? doc.memberCount : 0;
    gathered.set(
      id,
      doc.insights.map((insight) => {
        const period = insight.period ?? "week";
        return {
          ...insight,
          serviceId: id,
          serviceName: byId.get(id)?.name ?? "Service",
          impactedCount,
          period,
          priorityScore: priorityScore({ ...insight, period }, impactedCount),
        };
      }),
    );
  }
  const key = (i: Insight) => `${i.type}|${i.severity}`;
  const childrenWithInsights = (parent: string) =>
    [...gathered.keys()].filter((id) => byId.get(id)?.parentId === parent && (gathered.get(id)?.length ?? 0) > 0);
  const keysBelow = (service: string) => {
    const keys = new Set<string>();
    const visited = new Set<string>([service]);
    const walk = (parent: string) => {
      for (const child of childrenWithInsights(parent)) {
        if (visited.has(child)) continue;
        visited.add(child);
        for (const i of gathered.get(child) ?? []) keys.add(key(i));
        walk(child);
      }
    };
    walk(service);
    return keys;
  };
  const kept: RankedInsight[] = [];
  for (const [id, insights] of gathered) {
    const below = keysBelow(id);
    const own = insights.filter((i) => !below.has(key(i)));
    const hasCategoryLow = own.some((i) => i.type === "mood_category_low");
    kept.push(...own.filter((i) => !(hasCategoryLow && i.type === "mood_decline")));
  }
  // Array.prototype.sort is stable: equal scores keep the gathering order.
  return kept.sort((a, b) => b.priorityScore - a.priorityScore);
}
