export interface SidebarEntry {
  label: string;
  to: string;
  icon: "dashboard" | "calendarHeart" | "gamepad" | "trophy" | "swords" | "activity" | "trend" | "bulb" | "zap" | "file";
  featureKey?: string;
}

export const EMPLOYEE_ENTRIES: SidebarEntry[] = [
  { label: "Voda", to: "/dashboard?tab=mood", icon: "dashboard" },
  { label: "Events", to: "/dashboard?tab=events", icon: "calendarHeart" },
  { label: "Jeux", to: "/dashboard?tab=games", icon: "gamepad" },
  { label: "Pronos", to: "/dashboard?tab=pronos", icon: "trophy", featureKey: "pronos_intro" },
  { label: "Défis", to: "/dashboard?tab=challenges", icon: "swords" },
];

const MANAGER_ENTRIES: SidebarEntry[] = [
  { label: "Live", to: "/manager/live", icon: "activity" },
  { label: "Tendances", to: "/manager/tendances", icon: "trend" },
  { label: "Insights", to: "/manager/insights", icon: "bulb" },
  { label: "Actions", to: "/manager/actions", icon: "zap" },
  { label: "Rapports", to: "/manager/rapports", icon: "file" },
];

/** The manager entries; "Rapports" only for admins. */
export function managerEntries(role: string | undefined): SidebarEntry[] {
  return role === "admin" ? MANAGER_ENTRIES : MANAGER_ENTRIES.filter((e) => e.to !== "/manager/rapports");
}

/**
 * A target with a `tab` is active on its path when the current tab (default "mood") is its
 * tab; other targets are active on their path and below it.
 */
export function isEntryActive(target: string, pathname: string, currentTab: string | null): boolean {
  const [targetPath, query] = target.split("?");
  const targetTab = query ? new URLSearchParams(query).get("tab") : null;
  if (targetTab !== null) return pathname === targetPath && (currentTab || "mood") === targetTab;
  return pathname === targetPath || pathname.startsWith(`${targetPath}/`);
}
