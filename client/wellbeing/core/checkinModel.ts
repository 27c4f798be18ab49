// The check-in document, its validation and its normalised form for the views.
import { toDateOrNull } from "../../core/firebase/documentValues";
import { CATEGORY_KEYS, type CategoryKey } from "../../core/mood/dimensions";

export { CATEGORY_KEYS, CATEGORY_LABELS, type CategoryKey } from "../../core/mood/dimensions";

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
