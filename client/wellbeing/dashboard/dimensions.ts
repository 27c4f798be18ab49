import { Briefcase, Flame, Heart, Target, Users, type LucideIcon } from "lucide-react";
import type { CategoryKey } from "../core/checkinModel";

/** Short labels and colours of the five dimensions on the dashboard. */
export const DIMENSIONS: { key: CategoryKey; label: string; color: string; icon: LucideIcon }[] = [
  { key: "charge", label: "Charge", color: "#F97316", icon: Flame },
  { key: "collaboration", label: "Collaboration", color: "#10B981", icon: Users },
  { key: "management", label: "Management", color: "#8B5CF6", icon: Briefcase },
  { key: "engagement", label: "Engagement", color: "#EC4899", icon: Heart },
  { key: "clarteAutonomie", label: "Clarte", color: "#3B82F6", icon: Target },
];

export const GLOBAL_ACCENT = "#6366F1";
export const ABSENCE_COLORS: Record<string, string> = { on_leave: "#F59E0B", sick: "#22C55E" };
