// Weekly trend, dimension series and tiles of the "Voda" tab, from the user's check-ins.
import type { CategoryKey, CheckinRecord } from "../core/checkinModel";

export interface TrendWeek {
  /** The Monday as an ISO date text ("2025-01-13"). */
  weekStart: string;
  avg: number | null;
  status: string;
}

export interface WeeklyTrend {
  data: TrendWeek[];
  currentWeekAvg: number | null;
  previousWeekAvg: number | null;
  delta: number | null;
}

const DAY_MS = 86_400_000;
const round2 = (n: number) => Math.round(n * 100) / 100;
const isAbsence = (status: string) => status === "on_leave" || status === "sick";

/** The UTC Monday of a date, as "YYYY-MM-DD". */
export function utcMondayKey(date: Date): string {
  const midnight = Date.UTC(date.getUTCFullYear(), date.getUTCMonth(), date.getUTCDate());
  const weekday = new Date(midnight).getUTCDay() || 7;
  return new Date(midnight - (weekday - 1) * DAY_MS).toISOString().slice(0, 10);
}

export function computeWeeklyTrend(checkins: CheckinRecord[]): WeeklyTrend {
  const groups = new Map<string, { status: string; scores: number[] }>();
  for (const c of checkins) {
    const key = utcMondayKey(c.weekStart);
    const status = c.status || "working";
    let group = groups.get(key);
    if (!group) {
      group = { status, scores: [] };
      groups.set(key, group);
    }
    if (status === "working" && typeof c.score === "number") group.scores.push(Math.min(5, Math.max(0, c.score)));
  }
  const weeks: TrendWeek[] = [...groups.entries()]
    .sort(([a], [b]) => (a < b ? -1 : a > b ? 1 : 0))
    .map(([weekStart, g]) => ({
      weekStart,
      status: g.status,
      avg: g.scores.length ? round2(g.scores.reduce((s, v) => s + v, 0) / g.scores.length) : null,
    }));
  // Absences borrow the closest earlier real average (never a filled one), else the middle value.
  let lastReal: number | null = null;
  const data = weeks.map((w) => {
    if (w.avg !== null) {
      lastReal = w.avg;
      return w;
    }
    return isAbsence(w.status) ? { ...w, avg: lastReal ?? 2.5 } : w;
  });
  const valued = data.filter((w) => w.avg !== null);
  const currentWeekAvg = valued.at(-1)?.avg ?? null;
  const previousWeekAvg = valued.at(-2)?.avg ?? null;
  const delta = currentWeekAvg !== null && previousWeekAvg !== null ? round2(currentWeekAvg - previousWeekAvg) : null;
  return { data, currentWeekAvg, previousWeekAvg, delta };
}

export interface SeriesPoint {
  date: string;
  value: number;
  status?: string;
}

/** One dimension's answers, averaged per week-start date, oldest first. */
export function dimensionSeries(checkins: CheckinRecord[], key: CategoryKey): SeriesPoint[] {
  const groups = new Map<string, number[]>();
  for (const c of checkins) {
    if (c.status !== "working" || !c.answers) continue;
    const value = c.answers[key];
    if (typeof value !== "number") continue;
    const date = c.weekStart.toISOString().slice(0, 10);
    groups.set(date, [...(groups.get(date) ?? []), value]);
  }
  return [...groups.entries()]
    .sort(([a], [b]) => (a < b ? -1 : a > b ? 1 : 0))
    .map(([date, values]) => ({ date, value: values.reduce((s, v) => s + v, 0) / values.length }));
}

export function trendPoints(trend: WeeklyTrend): SeriesPoint[] {
  return trend.data.filter((w) => w.avg !== null).map((w) => ({ date: w.weekStart, value: w.avg as number, status: w.status }));
}

/** "↗ +0.4 vs sem. dernière", "↘ -0.3 …" or the stable text. */
export function trendChip(delta: number | null): { text: string; tone: "up" | "down" | "stable" } {
  if (delta === null || delta === 0) return { text: "= stable vs sem. dernière", tone: "stable" };
  return delta > 0
    ? { text: `↗ +${delta.toFixed(1)} vs sem. dernière`, tone: "up" }
    : { text: `↘ ${delta.toFixed(1)} vs sem. dernière`, tone: "down" };
}

/** A value as is when whole, else with one decimal. */
export function formatValue(value: number): string {
  return Number.isInteger(value) ? String(value) : value.toFixed(1);
}

export interface DimensionTile {
  key: CategoryKey;
  value: number;
  /** Oldest to newest; null where a check-in has no answer for this dimension. */
  history: (number | null)[];
}

/** The tiles: the newest working check-in's answers, with the newest 8 answered check-ins as bars. */
export function dimensionTiles(checkins: CheckinRecord[], keys: readonly CategoryKey[]): DimensionTile[] {
  const reference = checkins.find((c) => c.status === "working" && c.answers);
  if (!reference?.answers) return [];
  const history = checkins.filter((c) => c.answers).slice(0, 8).reverse();
  return keys
    .filter((key) => typeof reference.answers?.[key] === "number")
    .map((key) => ({
      key,
      value: reference.answers![key] as number,
      history: history.map((c) => (typeof c.answers?.[key] === "number" ? (c.answers[key] as number) : null)),
    }));
}

export function barColor(value: number | null): string {
  if (value === null) return "rgba(148,163,184,0.25)";
  if (value >= 4) return "#34d399";
  if (value >= 3) return "#fbbf24";
  if (value >= 2) return "#fb923c";
  return "#f87171";
}

/** Bar height in percent: at least 12 %. */
export function barHeight(value: number | null): number {
  return Math.max(((value ?? 0) / 5) * 100, 12);
}
