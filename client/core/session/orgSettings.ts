// Organisation settings the pages read from the organisation document.
import type { Organisation } from "./types";

export const DEFAULT_MOOD_DAYS: readonly number[] = [1, 2, 3, 4, 5];

/** Keeps whole numbers 1..7 (Monday = 1), once each, ascending; nothing usable → Monday to Friday. */
export function normaliseMoodDays(value: unknown): number[] {
  if (!Array.isArray(value)) return [...DEFAULT_MOOD_DAYS];
  const days = [...new Set(value.filter((d): d is number => Number.isInteger(d) && d >= 1 && d <= 7))].sort((a, b) => a - b);
  return days.length > 0 ? days : [...DEFAULT_MOOD_DAYS];
}

export function getMoodDays(org: Organisation | null | undefined): number[] {
  return normaliseMoodDays(org?.settings?.moodDays);
}

/** Local weekday with Sunday counted as 7. */
export function isoWeekday(date: Date): number {
  return date.getDay() || 7;
}

export function isMoodDayToday(moodDays: unknown, now: Date = new Date()): boolean {
  return normaliseMoodDays(moodDays).includes(isoWeekday(now));
}

export interface RuvirodoSettings {
  weeklyReward: number;
  giftMin: number;
  giftMax: number;
  maxGiftsPerDay: number;
}

const RUVIRODO_DEFAULTS: RuvirodoSettings = { weeklyReward: 0, giftMin: 1, giftMax: 100, maxGiftsPerDay: 0 };

export function getRuvirodoSettings(org: Organisation | null | undefined): RuvirodoSettings {
  const stored = (org?.ruvirodoSettings ?? {}) as Partial<Record<keyof RuvirodoSettings, unknown>>;
  const pick = (key: keyof RuvirodoSettings) => (typeof stored[key] === "number" ? (stored[key] as number) : RUVIRODO_DEFAULTS[key]);
  return {
    weeklyReward: pick("weeklyReward"),
    giftMin: pick("giftMin"),
    giftMax: pick("giftMax"),
    maxGiftsPerDay: pick("maxGiftsPerDay"),
  };
}
