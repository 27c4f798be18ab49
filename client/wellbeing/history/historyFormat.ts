import { CATEGORY_LABELS } from "../core/checkinModel";

export type ValueTone = "green" | "amber" | "red";

/** Scores and answers alike: at least 4 green, at least 3 amber, below red. */
export function valueTone(value: number): ValueTone {
  return value >= 4 ? "green" : value >= 3 ? "amber" : "red";
}

export const TONE_COLORS: Record<ValueTone, string> = { green: "#22C55E", amber: "#F59E0B", red: "#EF4444" };

export function statusBadge(status: string): string | null {
  if (status === "working") return null;
  if (status === "on_leave") return "En conge";
  if (status === "sick") return "Arret maladie";
  return "En poste";
}

/** The first word of a dimension's label ("Clarte & Autonomie" → "Clarte"); the key when unknown. */
export function answerLabel(key: string): string {
  const label = (CATEGORY_LABELS as Record<string, string>)[key];
  return label ? label.split(" ")[0] : key;
}

const LONG_DATE = new Intl.DateTimeFormat("fr-FR", { day: "numeric", month: "long", year: "numeric" });
export const submissionDate = (date: Date) => LONG_DATE.format(date);
