// The check-in document, its validation and its normalised form for the views.

export const CATEGORY_KEYS = ["charge", "collaboration", "management", "engagement", "clarteAutonomie"] as const;
export type CategoryKey = (typeof CATEGORY_KEYS)[number];

export const CATEGORY_LABELS: Record<CategoryKey, string> = {
  charge: "Charge de travail",
  collaboration: "Collaboration",
  management: "Management",
  engagement: "Engagement",
  clarteAutonomie: "Clarte & Autonomie",
};

export type WorkStatus = "working" | "on_leave" | "sick";
export type CheckinAnswers = Record<CategoryKey, number>;

export type CheckinErrorCode = "INVALID_ANSWERS" | "ALREADY_CHECKED_IN" | "TRANSACTION_FAILED";

const CHECKIN_MESSAGES: Record<CheckinErrorCode, string> = {
  INVALID_ANSWERS: "Invalid answers: all 5 dimensions required with values 1-5",
  ALREADY_CHECKED_IN: "Vous avez deja effectue votre check-in cette semaine",
  TRANSACTION_FAILED: "Erreur lors de la soumission du check-in",
};

export class CheckinError extends Error {
  readonly code: CheckinErrorCode;
  constructor(code: CheckinErrorCode, message: string = CHECKIN_MESSAGES[code]) {
    super(message);
    this.name = "CheckinError";
    this.code = code;
  }
}

/** True when every dimension holds a whole number from 1 to 5. */
export function areValidAnswers(answers: unknown): answers is CheckinAnswers {
  if (!answers || typeof answers !== "object") return false;
  const record = answers as Record<string, unknown>;
  return CATEGORY_KEYS.every((key) => Number.isInteger(record[key]) && (record[key] as number) >= 1 && (record[key] as number) <= 5);
}

/** Plain mean of the five answers, not rounded. */
export function checkinScore(answers: CheckinAnswers): number {
  return CATEGORY_KEYS.reduce((sum, key) => sum + answers[key], 0) / CATEGORY_KEYS.length;
}

function isPlainRecord(value: unknown): value is Record<string, unknown> {
  if (value === null || typeof value !== "object") return false;
  const proto = Object.getPrototypeOf(value);
  return proto === Object.prototype || proto === null;
}

/**
 * Removes absent values at every level before a write. Only plain records and arrays are
 * walked: dates, timestamps and the server-time marker are class instances and stay as they are.
 */
export function stripUndefined<T>(value: T): T {
  if (Array.isArray(value)) {
    return value.filter((item) => item !== undefined).map((item) => stripUndefined(item)) as T;
  }
  if (!isPlainRecord(value)) return value;
  const out: Record<string, unknown> = {};
  for (const [key, item] of Object.entries(value)) {
    if (item === undefined) continue;
    const cleaned = stripUndefined(item);
    if (isPlainRecord(item) && Object.keys(cleaned as object).length === 0 && Object.keys(item).length > 0) continue;
    out[key] = cleaned;
  }
  return out as T;
}

/** Any stored timestamp form as a date, or null when it cannot be read. */
export function toDateOrNull(value: unknown): Date | null {
  if (value instanceof Date) return Number.isNaN(value.getTime()) ? null : value;
  if (typeof value === "number") return Number.isFinite(value) ? new Date(value) : null;
  if (typeof value === "string") {
    const parsed = new Date(value);
    return Number.isNaN(parsed.getTime()) ? null : parsed;
  }
  if (value && typeof value === "object") {
    const candidate = value as { toDate?: unknown; seconds?: unknown; nanoseconds?: unknown };
    if (typeof candidate.toDate === "function") {
      try {
        const date = (candidate.toDate as () => unknown).call(value);
        return date instanceof Date && !Number.isNaN(date.getTime()) ? date : null;
      } catch {
        return null;
      }
    }
    if (typeof candidate.seconds === "number") {
      const nanos = typeof candidate.nanoseconds === "number" ? candidate.nanoseconds : 0;
      return new Date(candidate.seconds * 1000 + nanos / 1_000_000);
    }
  }
  return null;
}

export interface CheckinRecord {
  id: string;
  weekKey: string;
  weekStart: Date;
  submittedAt: Date;
  status: string;
  score?: number;
  answers?: Partial<Record<string, number>>;
  year?: number;
  week?: number;
}

/** A stored check-in as the views read it; unreadable times become now. */
export function toCheckinRecord(id: string, data: Record<string, unknown>, now: () => Date = () => new Date()): CheckinRecord {
  return {
    id,
    weekKey: typeof data.weekKey === "string" ? data.weekKey : "",
    weekStart: toDateOrNull(data.weekStart) ?? now(),
    submittedAt: toDateOrNull(data.submittedAt) ?? now(),
    status: typeof data.status === "string" ? data.status : "working",
    score: typeof data.score === "number" ? data.score : undefined,
    answers: data.answers && typeof data.answers === "object" ? (data.answers as Record<string, number>) : undefined,
    year: typeof data.year === "number" ? data.year : undefined,
    week: typeof data.week === "number" ? data.week : undefined,
  };
}
