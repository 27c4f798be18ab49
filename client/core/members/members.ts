// The colleague list shared by every picker: active users joined with their open invitations,
// one record per person, in a fixed order.
import type { Timestamp } from "firebase/firestore";
import { toDateOrNull } from "../firebase/documentValues";
import { errorCode, errorMessage } from "../firebase/errors";
import type { UserProfile } from "../session/types";

export type MemberStatus = "active" | "invited" | "expired";

export interface Member {
  id: string;
  orgId: string;
  status: MemberStatus;
  email: string;
  firstName: string;
  lastName?: string;
  displayName: string;
  photoURL: string | null;
  // Active users only.
  uid?: string;
  role?: string;
  isManager?: boolean;
  primaryServiceId?: string;
  serviceIds?: string[];
  lastActiveAt?: unknown;
  ruviRodos?: number;
  // Invitations only.
  invitationId?: string;
  invitedAt?: Timestamp | null;
  expiresAt?: Timestamp | null;
  daysLeft?: number;
  remindersSentCount?: number;
  manualRemindersSentCount?: number;
  renewCount?: number;
}

export interface ActiveUser extends UserProfile {
  lastActiveAt?: unknown;
}

export interface Invitation {
  id: string;
  status?: string;
  email?: string;
  firstName?: string;
  lastName?: string;
  createdAt?: Timestamp | null;
  expiresAt?: Timestamp | null;
  remindersSent?: unknown[];
  manualRemindersSent?: unknown[];
  renewCount?: number;
}

const DAY_MS = 86_400_000;
const FALLBACK_FIRST_NAME = "Collègue";

const firstWord = (text: string | undefined) => text?.trim().split(/\s+/)[0];

export function memberFromUser(user: ActiveUser): Member {
  return {
    id: user.id,
    orgId: user.orgId,
    status: "active",
    email: user.email ?? "",
    firstName: user.firstName || user.pseudo || firstWord(user.displayName) || FALLBACK_FIRST_NAME,
    lastName: user.lastName,
    displayName: user.pseudo || user.displayName || "",
    photoURL: user.photoURL || null,
    uid: user.id,
    role: user.role,
    isManager: user.isManager,
    primaryServiceId: user.primaryServiceId,
    serviceIds: user.serviceIds,
    lastActiveAt: user.lastActiveAt,
    ruviRodos: user.ruviRodos,
  };
}

/** The member record of an open invitation; null for one that is closed or has no e-mail. */
export function memberFromInvitation(invitation: Invitation, orgId: string, now: Date): Member | null {
  if (invitation.status === "accepted" || invitation.status === "rejected" || !invitation.email) return null;
  const email = invitation.email;
  const firstName = invitation.firstName?.trim() || email.split("@")[0] || FALLBACK_FIRST_NAME;
  const lastName = invitation.lastName?.trim() || undefined;
  const expires = toDateOrNull(invitation.expiresAt);
  const expired = invitation.status === "expired" || (expires !== null && now.getTime() >= expires.getTime());
  const member: Member = {
    id: invitation.id,
    orgId,
    status: expired ? "expired" : "invited",
    email,
    firstName,
    lastName,
    displayName: lastName ? `${firstName} ${lastName}` : firstName,
    photoURL: null,
    invitationId: invitation.id,
    invitedAt: invitation.createdAt ?? null,
    expiresAt: invitation.expiresAt ?? null,
    remindersSentCount: invitation.remindersSent?.length ?? 0,
    manualRemindersSentCount: invitation.manualRemindersSent?.length ?? 0,
    renewCount: invitation.renewCount ?? 0,
  };
  // "|| 0": a minute past the end is 0 days, not -0.
  if (expires) member.daysLeft = Math.ceil((expires.getTime() - now.getTime()) / DAY_MS) || 0;
  return member;
}

const STATUS_ORDER: Record<MemberStatus, number> = { active: 0, invited: 1, expired: 2 };
// French order, case and accents ignored.
const collator = new Intl.Collator("fr", { sensitivity: "base" });

/**
 * Active users first, then the invitations of people not yet among them: an invitation whose
 * e-mail (compared without case) is an active member's, or one already taken, is left out.
 */
export function mergeMembers(users: ActiveUser[], invitations: Invitation[], orgId: string, now: Date = new Date()): Member[] {
  const members = users.filter((u) => u.isActive === true).map(memberFromUser);
  const seen = new Set(members.map((m) => m.email.toLowerCase()));
  for (const invitation of invitations) {
    const member = memberFromInvitation(invitation, orgId, now);
    if (!member) continue;
    const key = member.email.toLowerCase();
    if (seen.has(key)) continue;
    seen.add(key);
    members.push(member);
  }
  return members.sort((a, b) => STATUS_ORDER[a.status] - STATUS_ORDER[b.status] || collator.compare(a.displayName, b.displayName));
}

/** Members whose display name, e-mail or first name holds the search text, case ignored. */
export function filterMembers(members: Member[], search: string): Member[] {
  const needle = search.trim().toLowerCase();
  if (!needle) return members;
  return members.filter((m) => [m.displayName, m.email, m.firstName].some((field) => field.toLowerCase().includes(needle)));
}

/** The first letters of the words of a name, upper case, at most two. */
export function memberInitials(displayName: string): string {
  return displayName
    .split(/\s+/)
    .filter(Boolean)
    .slice(0, 2)
    .map((word) => [...word][0]!.toUpperCase())
    .join("");
}

const NUDGE_ERRORS: Record<string, string> = {
  unauthenticated: "Tu dois être connecté pour relancer une invitation.",
  "invalid-argument": "Informations manquantes, réessaie depuis la liste.",
  "not-found": "Cette invitation n'existe plus.",
  "permission-denied": "Tu n'es pas membre actif de cette organisation.",
  "failed-precondition": "Cette invitation ne peut plus être relancée.",
  "resource-exhausted": "Tu as déjà relancé cette personne récemment. Réessaie demain.",
  internal: "L'envoi du mail a échoué, réessaie dans un instant.",
};

/** The text of a refused invitation reminder, by the backend's code (none counts as "internal"). */
export function nudgeErrorText(error: unknown): string {
  const code = errorCode(error) || "internal";
  if (Object.hasOwn(NUDGE_ERRORS, code)) return NUDGE_ERRORS[code]!;
  return errorMessage(error) || "Impossible de relancer cette personne. Réessaie.";
}

/** The badge of an invitation in the reminder dialog. */
export function invitationBadge(member: Pick<Member, "status" | "daysLeft">): string {
  if (member.status === "expired") return "Expiré";
  return member.daysLeft !== undefined && member.daysLeft > 0 ? `${member.daysLeft}j restants` : "Invité";
}
