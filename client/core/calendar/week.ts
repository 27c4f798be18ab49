// The week key: the shared identifier of an ISO-8601 week across the whole system (check-ins,
// weekly statistics). Every writer and reader computes it with this one function.

export interface WeekInfo {
  weekKey: string;
  year: number;
  week: number;
  /** Monday 00:00:00.000 UTC. */
  weekStart: Date;
  /** Sunday 23:59:59.999 UTC. */
  weekEnd: Date;
}

const DAY_MS = 86_400_000;

/** ISO week of the date's local calendar day; all arithmetic happens in UTC. */
export function getWeekInfo(date: Date = new Date()): WeekInfo {
  const midnight = Date.UTC(date.getFullYear(), date.getMonth(), date.getDate());
  const weekday = new Date(midnight).getUTCDay() || 7;
  const thursday = new Date(midnight + (4 - weekday) * DAY_MS);
  const year = thursday.getUTCFullYear();
  const week = Math.ceil(((thursday.getTime() - Date.UTC(year, 0, 1)) / DAY_MS + 1) / 7);
  const weekStart = new Date(midnight - (weekday - 1) * DAY_MS);
  const weekEnd = new Date(weekStart.getTime() + 7 * DAY_MS - 1);
  return { weekKey: `${year}-W${String(week).padStart(2, "0")}`, year, week, weekStart, weekEnd };
}

/** "2025-W03" → "Semaine 3, 2025"; anything else comes back unchanged. */
export function formatWeekKey(weekKey: string): string {
  const match = /^(\d{4})-W(\d{2})$/.exec(weekKey);
  if (!match) return weekKey;
  return `Semaine ${Number(match[2])}, ${match[1]}`;
}

const WEEK_KEY = /^(\d{4})-W(\d{2})$/;

/** The week key of the current moment. */
export function getCurrentWeekId(now: Date = new Date()): string {
  return getWeekInfo(now).weekKey;
}

/** The week key of the week before; a string that is not a week key comes back unchanged. */
export function getPreviousWeekId(weekKey: string): string {
  const match = WEEK_KEY.exec(weekKey);
  if (!match) return weekKey;
  const year = Number(match[1]);
  const week = Number(match[2]);
  if (week > 1) return `${year}-W${String(week - 1).padStart(2, "0")}`;
  // The last ISO week of the previous year is the one holding 28 December.
  return getWeekInfo(new Date(year - 1, 11, 28, 12)).weekKey;
}

/** "2025-W03" → "Semaine 3, 2025"; anything else comes back unchanged. */
export const formatWeekLabel = formatWeekKey;

/** Monday and Sunday (00:00 UTC) of a week key, or undefined for anything else. */
export function getWeekDateRange(weekKey: string): { monday: Date; sunday: Date } | undefined {
  const match = WEEK_KEY.exec(weekKey);
  if (!match) return undefined;
  const year = Number(match[1]);
  const week = Number(match[2]);
  const jan4 = Date.UTC(year, 0, 4);
  const weekday = new Date(jan4).getUTCDay() || 7;
  const monday = new Date(jan4 - (weekday - 1) * DAY_MS + (week - 1) * 7 * DAY_MS);
  return { monday, sunday: new Date(monday.getTime() + 6 * DAY_MS) };
}
