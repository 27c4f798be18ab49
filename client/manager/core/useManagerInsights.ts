import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { useAuth } from "../../core/session/AuthProvider";
import { useOrg } from "../../core/session/OrgProvider";
import { useViewMode } from "../../core/session/ViewModeProvider";
import { getCurrentWeekId, getPreviousWeekId } from "../../core/calendar/week";
import { fetchWeeklyStatsDocument } from "./managerStatsService";
import { rankInsights, servicesToRead, type RankedInsight } from "./insights";
import type { WeeklyStats } from "./managerStatsTypes";

/** The ranked insights of the last completed week for a scope (one read per service, not live). */
export function useManagerInsights(serviceId: string | null = null) {
  const { orgId } = useAuth();
  const { services } = useOrg();
  const { allowedServiceIds } = useViewMode();
  const [week] = useState(() => getPreviousWeekId(getCurrentWeekId()));
  const [insights, setInsights] = useState<RankedInsight[]>([]);
  const [isLoading, setLoading] = useState(true);
  const [error, setError] = useState<Error | null>(null);
  const [runs, setRuns] = useState(0);
  const latest = useRef(0);
  const refs = useMemo(() => services.map((s) => ({ id: s.id, name: s.name, parentId: s.parentId ?? null })), [services]);

  useEffect(() => {
    const run = ++latest.current;
    if (!orgId) {
      setInsights([]);
      setLoading(false);
      return;
    }
    setLoading(true);
    const order = servicesToRead(serviceId, allowedServiceIds, refs);
    Promise.all(order.map(async (id) => [id, await fetchWeeklyStatsDocument(orgId, id, week)] as const))
      .then((entries) => {
        // A run for a scope no longer selected is dropped.
        if (run !== latest.current) return;
        setInsights(rankInsights(order, new Map<string, WeeklyStats | null>(entries), refs));
        setError(null);
      })
      .catch((e: unknown) => {
        if (run !== latest.current) return;
        console.error("[useManagerInsights] Error fetching insights:", e);
        setError(e instanceof Error ? e : new Error("Unknown error"));
      })
      .finally(() => {
        if (run === latest.current) setLoading(false);
      });
  }, [orgId, serviceId, allowedServiceIds, refs, week, runs]);

  const refresh = useCallback(() => setRuns((n) => n + 1), []);
  return { insights, isLoading, error, refresh };
}
