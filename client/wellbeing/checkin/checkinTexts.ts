// Texts and colours of the check-in page.
import type { CategoryKey, WorkStatus } from "../core/checkinModel";

export const SITUATIONS: { value: WorkStatus; label: string; description: string; color: string }[] = [
  { value: "working", label: "En poste", description: "Je travaille cette semaine", color: "#6366F1" },
  { value: "on_leave", label: "En congé", description: "Vacances, RTT, jour off", color: "#F59E0B" },
  { value: "sick", label: "En arrêt", description: "Arrêt maladie", color: "#22C55E" },
];

export const QUESTIONS: { key: CategoryKey; color: string; question: string; options: [string, string, string, string, string] }[] = [
  { key: "charge", color: "#F97316", question: "Comment te sens-tu face à ta charge ?", options: ["Submergé(e)", "Débordé(e)", "Ça va", "À l'aise", "Très à l'aise"] },
  { key: "collaboration", color: "#10B981", question: "Comment vis-tu le travail en équipe ?", options: ["Très mal", "Difficilement", "Correctement", "Bien", "Super bien"] },
  { key: "management", color: "#8B5CF6", question: "Te sens-tu accompagné(e) ?", options: ["Pas du tout", "Peu", "Moyennement", "Oui", "Très bien"] },
  { key: "engagement", color: "#EC4899", question: "As-tu envie de donner le meilleur ?", options: ["Pas du tout", "Peu", "Moyennement", "Oui", "Absolument"] },
  { key: "clarteAutonomie", color: "#3B82F6", question: "Sais-tu où tu vas ?", options: ["Pas du tout", "Pas vraiment", "À peu près", "Oui", "Parfaitement"] },
];

/** Colour of an answer value 1..5, and the light tint of a selected option. */
export const VALUE_COLORS = ["#EF4444", "#F97316", "#FBBF24", "#84CC16", "#22C55E"] as const;
export const VALUE_TINTS = ["#FEF2F2", "#FFF7ED", "#FFFBEB", "#F7FEE7", "#F0FDF4"] as const;

export const WORKING_REWARD_TEXT = " +80 ɱ";
export const ABSENCE_REWARD_TEXT = " +20 ɱ";

export function verdict(score: number): string {
  if (score >= 4.5) return "Excellent !";
  if (score >= 4) return "Très bien !";
  if (score >= 3.5) return "Bien !";
  if (score >= 3) return "Correct";
  if (score >= 2) return "Peut mieux faire";
  return "Courage !";
}

/** Ring and verdict colours: the colour and the end of its gradient. */
export function scoreColors(score: number): { from: string; to: string } {
  if (score >= 4) return { from: "#10B981", to: "#34D399" };
  if (score >= 3) return { from: "#6366F1", to: "#818CF8" };
  if (score >= 2) return { from: "#F59E0B", to: "#FBBF24" };
  return { from: "#EF4444", to: "#F87171" };
}
