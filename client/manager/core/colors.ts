// The colours that carry meaning in the manager views (hexadecimal RGB, tints as rgba).
const tint = (hex: string, alpha: number) => {
  const n = Number.parseInt(hex.slice(1), 16);
  return `rgba(${(n >> 16) & 255}, ${(n >> 8) & 255}, ${n & 255}, ${alpha})`;
};

export const semantic = {
  success: "#22C55E",
  successLight: "#4ADE80",
  successBg10: tint("#22C55E", 0.1),
  successBg5: tint("#22C55E", 0.05),
  danger: "#EF4444",
  dangerLight: "#F87171",
  dangerBg10: tint("#EF4444", 0.1),
  dangerBg5: tint("#EF4444", 0.05),
  warning: "#F59E0B",
  warningLight: "#FBBF24",
  warningBg10: tint("#F59E0B", 0.1),
  warningBg5: tint("#F59E0B", 0.05),
  info: "#6366F1",
  infoBg10: tint("#6366F1", 0.1),
  infoBg5: tint("#6366F1", 0.05),
} as const;

export const brand = { primary: "#6366F1", primaryBg10: tint("#6366F1", 0.1), primaryBg5: tint("#6366F1", 0.05) } as const;

export const chart = {
  pulse: "#6366F1",
  mood: "#EF4444",
  participation: "#22C55E",
  stability: "#8B5CF6",
  cohesion: "#14B8A6",
  engagement: "#EC4899",
} as const;

export const neutral = { gray: "#64748B", grayLight: "#94A3B8" } as const;

export const managerSemantic = {
  success: "#22C55E",
  successLight: "#4ADE80",
  successBg: tint("#22C55E", 0.15),
  danger: "#EF4444",
  dangerLight: "#F87171",
  dangerBg: tint("#EF4444", 0.15),
  warning: "#F59E0B",
  warningBg: tint("#F59E0B", 0.15),
} as const;

export const managerAccent = { primary: "#6366F1" } as const;

export const managerCategory = {
  charge: "#F97316",
  collaboration: "#10B981",
  management: "#8B5CF6",
  engagement: "#EC4899",
  clarteAutonomie: "#3B82F6",
} as const;

export const pulseRingColor = "#6366F1";
