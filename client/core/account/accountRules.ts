// The account page's small decisions, kept apart from its view.
import { orgPath, segment } from "../firebase/collections";
import type { UserProfile } from "../session/types";

/** "Admin", "Manager" or "Collaborateur", by role alone (the `isManager` flag does not count). */
export function roleBadge(role: string | undefined): string {
  if (role === "admin") return "Admin";
  if (role === "manager") return "Manager";
  return "Collaborateur";
}

/** The typed confirmation matches the profile's e-mail, case and surrounding spaces ignored. */
export function deletionConfirmed(typed: string, email: string | undefined): boolean {
  const expected = (email ?? "").toLowerCase();
  return expected !== "" && typed.trim().toLowerCase() === expected;
}

/** Where a new avatar goes: "orgs/{orgId}/users/{uid}/avatar/avatar_{ms}.{extension}". */
export function avatarPath(orgId: string, uid: string, fileName: string, now: number = Date.now()): string {
  const dot = fileName.lastIndexOf(".");
  const extension = dot >= 0 && dot < fileName.length - 1 ? fileName.slice(dot + 1) : "jpg";
  return `${orgPath(orgId)}/users/${segment(uid)}/avatar/avatar_${now}.${extension}`;
}

/** The team line: its name, "Inconnu" when it is not an active team, "Non assigne" without one. */
export function serviceLabel(primaryServiceId: string | undefined, nameOf: (id: string) => string | undefined): string {
  if (!primaryServiceId) return "Non assigne";
  return nameOf(primaryServiceId) ?? "Inconnu";
}

export const shownName = (user: Pick<UserProfile, "pseudo" | "displayName">) => user.pseudo || user.displayName || "Utilisateur";
