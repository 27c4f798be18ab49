import type { ManagerScope, Service, UserProfile } from "./types";

export type ViewMode = "user" | "manager";

export function viewModeForPath(pathname: string): ViewMode {
  return pathname.startsWith("/manager") ? "manager" : "user";
}

export function hasManagerFlag(user: Pick<UserProfile, "role" | "isManager"> | null): boolean {
  return user?.role === "manager" || user?.isManager === true;
}

export function canAccessManagerMode(user: Pick<UserProfile, "role" | "isManager"> | null): boolean {
  return hasManagerFlag(user) || user?.role === "admin";
}

export function isValidScope(scope: ManagerScope | null | undefined): scope is Required<ManagerScope> {
  return Array.isArray(scope?.allServiceIds) && scope.allServiceIds.length > 0;
}

/** A team's id, its direct children, then each child's own list in turn (every descendant once). */
export function teamWithDescendants(rootId: string, services: Service[]): string[] {
  const childrenOf = (id: string) => services.filter((s) => s.parentId === id && s.id !== id).map((s) => s.id);
  const seen = new Set<string>([rootId]);
  const result = [rootId];
  const below = (id: string) => {
    const children = childrenOf(id).filter((c) => !seen.has(c));
    children.forEach((c) => seen.add(c));
    result.push(...children);
    children.forEach(below);
  };
  below(rootId);
  return result;
}

/**
 * The teams a user may look at in the manager space. `activeTeams` are the organisation's
 * active teams in their stored order.
 */
export function allowedServiceIds(
  user: Pick<UserProfile, "role" | "isManager" | "primaryServiceId"> | null,
  activeTeams: Service[],
  scope: ManagerScope | null,
): string[] {
  if (!user) return [];
  if (user.role === "admin") return activeTeams.map((s) => s.id);
  if (!hasManagerFlag(user)) return [];
  if (isValidScope(scope)) return [...scope.allServiceIds];
  if (user.primaryServiceId) return teamWithDescendants(user.primaryServiceId, activeTeams);
  return activeTeams.map((s) => s.id);
}

export function defaultServiceId(
  user: Pick<UserProfile, "role" | "primaryServiceId"> | null,
  allowed: string[],
): string | null {
  if (!user || user.role === "admin") return null;
  const primary = user.primaryServiceId;
  if (primary && allowed.includes(primary)) return primary;
  return allowed[0] ?? primary ?? null;
}
