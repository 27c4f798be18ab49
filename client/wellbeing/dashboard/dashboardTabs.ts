export type DashboardTab = "mood" | "events" | "games" | "pronos" | "challenges" | "teamgifts";

const TAB_KEYS: readonly DashboardTab[] = ["mood", "events", "games", "pronos", "challenges", "teamgifts"];

/** The tab of the address; a missing or unknown key opens "mood". */
export function parseTab(value: string | null): DashboardTab {
  return TAB_KEYS.includes(value as DashboardTab) ? (value as DashboardTab) : "mood";
}
