// The five dimensions of a check-in, in their order, and the labels every view shows.
export const CATEGORY_KEYS = ["charge", "collaboration", "management", "engagement", "clarteAutonomie"] as const;
export type CategoryKey = (typeof CATEGORY_KEYS)[number];

export const CATEGORY_LABELS: Record<CategoryKey, string> = {
  charge: "Charge de travail",
  collaboration: "Collaboration",
  management: "Management",
  engagement: "Engagement",
  clarteAutonomie: "Clarte & Autonomie",
};
