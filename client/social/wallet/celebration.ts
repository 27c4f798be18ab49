// The coin celebration: its label, and which deliveries of the wallet document may show one.

export interface PendingCelebration {
  amount?: number;
  sources?: string[];
  details?: string;
}

const LABELS: Record<string, string> = {
  checkin: "Check-in hebdomadaire",
  gift: "Cadeau reçu",
  blindtest_win: "Victoire BlindTest",
  event_reward: "Récompense événement",
  bonus: "Bonus",
  teamgift: "Cagnotte reçue",
  challenge_win: "Victoire Défi 1v1",
  flashmood: "FlashMood",
  leaderboard: "Classement mensuel",
};
const FALLBACK = "Récompense";

const labelOf = (source: string) => (Object.hasOwn(LABELS, source) ? LABELS[source]! : undefined);

/**
 * `details` when given; else from the sources: none → "Récompense", one → its label
 * ("Récompense" when unknown), several → their distinct labels (unknown keys as they are)
 * joined by " + ".
 */
export function celebrationLabel(celebration: PendingCelebration): string {
  if (celebration.details) return celebration.details;
  const sources = celebration.sources ?? [];
  if (sources.length === 0) return FALLBACK;
  if (sources.length === 1) return labelOf(sources[0]!) ?? FALLBACK;
  return [...new Set(sources.map((source) => labelOf(source) ?? source))].join(" + ");
}

/** Deliveries of the wallet document within this time after the first one are not celebrated. */
export const SETTLE_MS = 2000;

/**
 * Decides, delivery by delivery, whether a pending celebration goes on screen: the first
 * delivery at once, later ones only once the watch has settled, never two at a time.
 */
export function createCelebrationWatch(now: () => number = Date.now) {
  let firstAt: number | null = null;
  let showing = false;
  return {
    /** The celebration to show for this delivery, or null. */
    deliver(pending: PendingCelebration | null | undefined): PendingCelebration | null {
      const time = now();
      const first = firstAt === null;
      if (first) firstAt = time;
      if (!first && time - firstAt! < SETTLE_MS) return null;
      if (showing || !pending || !(Number(pending.amount) > 0)) return null;
      showing = true;
      return pending;
    },
    /** The shown celebration has left the screen. */
    closed() {
      showing = false;
    },
  };
}
