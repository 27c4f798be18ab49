// Texts of the top bar.

export function weeklyChangeText(change: number): { text: string; tone: "up" | "down" | "flat" } {
  if (change > 0) return { text: `↗ +${change} cette sem.`, tone: "up" };
  if (change < 0) return { text: `↘ ${change} cette sem.`, tone: "down" };
  return { text: "0 cette sem.", tone: "flat" };
}

/** "· +3", "· -2", or nothing for no change. */
export function scoreDeltaText(delta: number): string {
  if (delta === 0) return "";
  return delta > 0 ? `· +${delta}` : `· ${delta}`;
}
