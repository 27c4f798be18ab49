import { useEffect, useMemo, useState } from "react";
import { useAuth } from "../../core/session/AuthProvider";
import { formatWeekLabel, getCurrentWeekId, getPreviousWeekId, getWeekDateRange } from "../../core/calendar/week";
import { subscribeToManagerWeeklyStats } from "./managerStatsService";
import type { WeeklyStats } from "./managerStatsTypes";

const dayMonth = new Intl.DateTimeFormat("fr-FR", { day: "numeric", month: "short", timeZone: "UTC" });

/** "13 janv. — 19 janv." for a week key, "" for anything else. */
export function weekRangeLabel(weekKey: string): string {
  const range = getWeekDateRange(weekKey);
  return range ? `${dayMonth.format(range.monday)} — ${dayMonth.format(range.sunday)}` : "";
}

/** The live weekly statistics of the week before `weekKey`: the last completed week. */
export function useManagerWeeklyStats(serviceId: string | null = null, weekKey?: string) {
  const { orgId } = useAuth();
  const currentWeekId = useMemo(() => weekKey ?? getCurrentWeekId(), [weekKey]);
  const previousWeekId = getPreviousWeekId(currentWeekId);
  const key = orgId ? `${orgId}|${serviceId ?? ""}|${previousWeekId}` : null;
  const [state, setState] = useState<{ key: string | null; stats: WeeklyStats | null; error: Error | null }>({
    key: null,
    stats: null,
    error: null,
  });

  useEffect(() => {
    if (!orgId || !key) return;
    return subscribeToManagerWeeklyStats(
      orgId,
      serviceId,
      previousWeekId,
      (stats) => setState({ key, stats, error: null }),
      (error) => setState({ key, stats: null, error }),
    );
  }, [orgId, serviceId, previousWeekId, key]);

  const current = state.key === key;
  return {
    stats: current ? state.stats : null,
    currentWeekId,
    previousWeekId,
    displayedWeekLabel: formatWeekLabel(previousWeekId),
    displayedWeekRange: weekRangeLabel(previousWeekId),
    isLoading: !!key && !current,
    error: current ? state.error : null,
  };
}
