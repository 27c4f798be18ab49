// Engagement levels and the small rules of the pulse page.
import { Heart, Shield, Sparkles, Target, TrendingUp, Trophy, type LucideIcon } from "lucide-react";
import { toDateOrNull } from "../../core/firebase/documentValues";

export interface MoodLevel {
  id: "starter" | "explorer" | "engaged" | "consistent" | "driver" | "leader";
  label: string;
  min: number;
  max: number;
  color: string;
  description: string;
  icon: LucideIcon;
}

export const MOOD_LEVELS: readonly MoodLevel[] = [
  { id: "starter", label: "Starter", min: 0, max: 19, color: "#94A3B8", description: "Vous faites vos premiers pas sur Kelvari.", icon: Sparkles },
  { id: "explorer", label: "Explorer", min: 20, max: 39, color: "#60A5FA", description: "Vous découvrez les fonctionnalités et prenez vos marques.", icon: Target },
  { id: "engaged", label: "Engaged", min: 40, max: 59, color: "#A78BFA", description: "Vous participez et contribuez régulièrement.", icon: Heart },
  { id: "consistent", label: "Consistent", min: 60, max: 74, color: "#34D399", description: "Votre engagement est régulier et fiable.", icon: Shield },
  { id: "driver", label: "Driver", min: 75, max: 89, color: "#F59E0B", description: "Vous faites bouger la dynamique collective.", icon: TrendingUp },
  { id: "leader", label: "Leader", min: 90, max: 100, color: "#FBBF24", description: "Vous inspirez et engagez les autres.", icon: Trophy },
];

export const LEADER_COLOR = "#FBBF24";

/** The level of an id; an unknown id shows as Starter. */
export function levelById(id: unknown): MoodLevel {
  return MOOD_LEVELS.find((l) => l.id === id) ?? MOOD_LEVELS[0];
}

export interface EngagementSnapshot {
  moodScore?: number;
  previousScore?: number;
  level?: string;
  regularityGate?: string | null;
  recentActions?: { at?: unknown }[];
}

const DAY_MS = 86_400_000;

/** Distinct UTC calendar days with at least one action in the last `days` days. */
export function countActiveDaysInWindow(actions: { at?: unknown }[] | undefined, days: number, now: Date = new Date()): number {
  const from = now.getTime() - days * DAY_MS;
  const seen = new Set<string>();
  for (const action of actions ?? []) {
    const at = toDateOrNull(action?.at);
    if (at && at.getTime() >= from) seen.add(at.toISOString().slice(0, 10));
  }
  return seen.size;
}

export const dayChange = (s: EngagementSnapshot) => Math.round((s.moodScore ?? 0) - (s.previousScore ?? s.moodScore ?? 0));

export function clampScore(score: number | undefined): number {
  return Math.min(100, Math.max(0, score ?? 0));
}

export interface RegularityCap {
  text: string;
  target: number;
  progressDays: number;
  /** Bar width in percent, at least 2. */
  width: number;
}

export function regularityCap(snapshot: EngagementSnapshot, now: Date = new Date()): RegularityCap | null {
  const gate = snapshot.regularityGate;
  if (!gate) return null;
  const driver = gate === "driver_gate";
  const target = driver ? 5 : 7;
  const text = driver
    ? "Sois actif " + 5 + " jours sur 7 pour viser Leader."
    : "Sois actif 7 jours sur 7 pour atteindre le score maximum (ou 21 jours sur les 30 derniers, déjà " +
      countActiveDaysInWindow(snapshot.recentActions, 30, now) +
      "/21).";
  const progressDays = Math.min(countActiveDaysInWindow(snapshot.recentActions, 7, now), target);
  return { text, target, progressDays, width: Math.max((progressDays / target) * 100, 2) };
}
