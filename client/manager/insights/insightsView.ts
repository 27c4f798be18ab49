// What the Insights page draws from the ranked insights: time classes, urgency, the summary
// banner, the service cards, the time assessment and the closing lists.
import type { RankedInsight } from "../core/insights";

export type TimeClass = "punctual" | "recurring" | "chronic";
export type Urgency = "urgent" | "action" | "watch" | "info";

export const TIME_CLASSES: Record<TimeClass, { color: string; tint: string }> = {
  punctual: { color: "#6B7280", tint: "rgba(107,114,128,0.1)" },
  recurring: { color: "#F59E0B", tint: "rgba(245,158,11,0.1)" },
  chronic: { color: "#EF4444", tint: "rgba(239,68,68,0.1)" },
};

export const URGENCIES: Record<Urgency, { label: string; color: string; rank: number }> = {
  urgent: { label: "Urgence", color: "#EF4444", rank: 0 },
  action: { label: "À traiter", color: "#F59E0B", rank: 1 },
  watch: { label: "À surveiller", color: "#6366F1", rank: 2 },
  info: { label: "À observer", color: "#6B7280", rank: 3 },
};

export function timeClass(weeksAffected: number | undefined): TimeClass {
  if (weeksAffected === undefined || weeksAffected <= 1) return "punctual";
  return weeksAffected <= 3 ? "recurring" : "chronic";
}

export function weeksText(weeksAffected: number | undefined): string {
  if (weeksAffected === undefined || weeksAffected <= 1) return "cette semaine";
  if (weeksAffected === 2) return "2e semaine consécutive";
  if (weeksAffected === 3) return "3e semaine consécutive";
  return `depuis ${weeksAffected} semaines`;
}

export function urgency(insight: Pick<RankedInsight, "severity" | "weeksAffected">): Urgency {
  const t = timeClass(insight.weeksAffected);
  if (insight.severity === "critical") return t === "punctual" ? "action" : "urgent";
  if (insight.severity === "warning") return t === "punctual" ? "info" : t === "recurring" ? "watch" : "action";
  return "info";
}

export const isActionable = (i: RankedInsight) => i.severity === "critical" || i.severity === "warning";

export function bannerCounts(actionable: RankedInsight[]): { urgent: number; action: number; watch: number } {
  const counts = { urgent: 0, action: 0, watch: 0 };
  for (const i of actionable) {
    const u = urgency(i);
    if (u !== "info") counts[u] += 1;
  }
  return counts;
}

export interface ServiceCard {
  name: string;
  insights: RankedInsight[];
  worst: Urgency;
}

/** Actionable insights grouped by service, most insights first (ties in order of appearance). */
export function serviceCards(actionable: RankedInsight[], scopeName: string): ServiceCard[] {
  const groups = new Map<string, RankedInsight[]>();
  for (const i of actionable) {
    const name = i.serviceName || scopeName || "Global";
    groups.set(name, [...(groups.get(name) ?? []), i]);
  }
  return [...groups.entries()]
    .map(([name, insights]) => ({
      name,
      insights,
      worst: insights.map(urgency).reduce<Urgency>((w, u) => (URGENCIES[u].rank < URGENCIES[w].rank ? u : w), "info"),
    }))
    .sort((a, b) => b.insights.length - a.insights.length);
}

export const isMoodDimension = (i: RankedInsight) => i.type === "mood_category_low" || i.type === "mood_decline";

/** "Charge de travail 2.1/5 (-0.4)": the chip of a mood-dimension signal. */
export function dimensionChip(i: RankedInsight): string {
  let text = i.title.replace(" en baisse", "").replace(" sous tension", "");
  if (typeof i.value === "number") text += ` ${i.value.toFixed(1)}/5`;
  if (typeof i.delta === "number" && i.delta !== 0) text += ` (${i.delta > 0 ? "+" : ""}${i.delta.toFixed(1)})`;
  return text;
}

/** The time assessment: its tone, heading, sentence and the insights it lists. */
export function timeAssessment(actionable: RankedInsight[]) {
  const chronic = actionable.filter((i) => timeClass(i.weeksAffected) === "chronic");
  const recurring = actionable.filter((i) => timeClass(i.weeksAffected) === "recurring");
  if (chronic.length > 0)
    return {
      tone: "chronic" as const,
      heading: "Situation installée — intervention nécessaire",
      sentence:
        chronic.length === 1
          ? "1 signal persiste depuis plus de 4 semaines. C'est devenu structurel."
          : `${chronic.length} signaux persistent depuis plus de 4 semaines. C'est devenu structurel.`,
      listed: chronic,
    };
  if (recurring.length > 0)
    return {
      tone: "recurring" as const,
      heading: "Tendances confirmées — action recommandée",
      sentence:
        recurring.length === 1
          ? "1 signal persiste depuis 2-3 semaines. Ce n'est plus ponctuel — un pattern se dessine."
          : `${recurring.length} signaux persistent depuis 2-3 semaines. Ce n'est plus ponctuel — un pattern se dessine.`,
      listed: recurring,
    };
  return {
    tone: "punctual" as const,
    heading: "Pas d'inquiétude dans le temps",
    sentence:
      "Tous les signaux détectés sont ponctuels (cette semaine uniquement). C'est normal — une baisse isolée peut être liée à la charge de travail, aux congés ou à un événement ponctuel. Si ces signaux persistent la semaine prochaine, ils passeront en « tendance à traiter ».",
    listed: [] as RankedInsight[],
  };
}

/** "• Title (Service) — 3e semaine consécutive". */
export const assessmentLine = (i: RankedInsight) =>
  `• ${i.title}${i.serviceName ? ` (${i.serviceName})` : ""} — ${weeksText(i.weeksAffected)}`;

/** The suggested actions of the actionable insights, each once, at most five. */
export function topActions(actionable: RankedInsight[]): string[] {
  const out: string[] = [];
  for (const i of actionable)
    for (const a of i.suggestedActions ?? []) if (!out.includes(a) && out.length < 5) out.push(a);
  return out;
}

/** Success and info insights, one per distinct title (the first wins). */
export function positives(insights: RankedInsight[]): RankedInsight[] {
  const seen = new Set<string>();
  return insights.filter((i) => {
    if ((i.severity !== "success" && i.severity !== "info") || seen.has(i.title)) return false;
    seen.add(i.title);
    return true;
  });
}
