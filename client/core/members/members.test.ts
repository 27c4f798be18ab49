import { describe, expect, it } from "vitest";
import { Timestamp } from "firebase/firestore";
import { filterMembers, invitationBadge, memberFromInvitation, memberFromUser, memberInitials, mergeMembers, nudgeErrorText, type ActiveUser, type Invitation } from "./members";

const NOW = new Date(2026, 2, 10, 12);
const HOUR = 3_600_000;
const at = (ms: number) => Timestamp.fromMillis(NOW.getTime() + ms);

const user = (id: string, fields: Partial<ActiveUser> = {}): ActiveUser => ({
  id,
  orgId: "demo",
  displayName: id,
  email: `${id}@demo.test`,
  role: "employee",
  isActive: true,
  ...fields,
});
const invitation = (id: string, fields: Partial<Invitation> = {}): Invitation => ({ id, status: "pending", email: `${id}@demo.test`, ...fields });

describe("member records", () => {
  it.each([
    [{ firstName: "Léa", pseudo: "lea", displayName: "Léa Martin" }, "Léa", "lea"],
    [{ pseudo: "lea", displayName: "Léa Martin" }, "lea", "lea"],
    [{ displayName: "Léa Martin" }, "Léa", "Léa Martin"],
    [{ displayName: "" }, "Collègue", ""],
  ])("an active user %j → first name %j, shown as %j", (fields, firstName, displayName) => {
    const member = memberFromUser(user("u1", fields));
    expect(member).toMatchObject({ status: "active", firstName, displayName, photoURL: null, uid: "u1" });
  });

  it.each([
    [{ firstName: " Hugo ", lastName: " Petit " }, "Hugo", "Hugo Petit"],
    [{ firstName: "Hugo" }, "Hugo", "Hugo"],
    [{ email: "jean.dupont@demo.test" }, "jean.dupont", "jean.dupont"],
  ])("an invitation %j → first name %j, shown as %j", (fields, firstName, displayName) => {
    expect(memberFromInvitation(invitation("i1", fields), "demo", NOW)).toMatchObject({ status: "invited", firstName, displayName, invitationId: "i1" });
  });

  it.each([
    ["pending, ends in 36 h", { expiresAt: at(36 * HOUR) }, "invited", 2, "2j restants"],
    ["pending, ended a minute ago", { expiresAt: at(-60_000) }, "expired", 0, "Expiré"],
    ["pending, ends exactly now", { expiresAt: at(0) }, "expired", 0, "Expiré"],
    ["stored as expired", { status: "expired", expiresAt: at(48 * HOUR) }, "expired", 2, "Expiré"],
    ["without an end", {}, "invited", undefined, "Invité"],
  ])("%s", (_, fields, status, daysLeft, badge) => {
    const member = memberFromInvitation(invitation("i1", fields), "demo", NOW)!;
    expect(member.status).toBe(status);
    expect(member.daysLeft).toBe(daysLeft);
    expect(invitationBadge(member)).toBe(badge);
  });

  it("counts reminders and renewals, 0 when missing", () => {
    const member = memberFromInvitation(invitation("i1", { remindersSent: [1, 2], manualRemindersSent: [1], renewCount: 3 }), "demo", NOW);
    expect(member).toMatchObject({ remindersSentCount: 2, manualRemindersSentCount: 1, renewCount: 3 });
    expect(memberFromInvitation(invitation("i2"), "demo", NOW)).toMatchObject({ remindersSentCount: 0, manualRemindersSentCount: 0, renewCount: 0 });
  });

  it.each([["accepted"], ["rejected"]])("a %s invitation is no member", (status) => {
    expect(memberFromInvitation(invitation("i1", { status }), "demo", NOW)).toBeNull();
  });

  it("an invitation without e-mail is no member", () => {
    expect(memberFromInvitation(invitation("i1", { email: "" }), "demo", NOW)).toBeNull();
  });
});

describe("member list", () => {
  it("drops invitations of active members and repeated e-mails, without case", () => {
    const members = mergeMembers(
      [user("lea", { email: "Lea@Demo.test" })],
      [invitation("i1", { email: "LEA@demo.TEST" }), invitation("i2", { email: "hugo@demo.test" }), invitation("i3", { email: "HUGO@demo.test" })],
      "demo",
      NOW,
    );
    expect(members.map((m) => m.id)).toEqual(["lea", "i2"]);
  });

  it("keeps only active users", () => {
    expect(mergeMembers([user("a"), user("b", { isActive: false })], [], "demo", NOW).map((m) => m.id)).toEqual(["a"]);
  });

  it("orders active, invited, expired; by name in French order, case and accents ignored", () => {
    const members = mergeMembers(
      [user("z", { displayName: "Zoé" }), user("e", { displayName: "émilie" }), user("a", { displayName: "Arthur" }), user("f", { displayName: "Eva" })],
      [invitation("x", { firstName: "Bob", status: "expired" }), invitation("y", { firstName: "Yann" }), invitation("c", { firstName: "Céline" })],
      "demo",
      NOW,
    );
    expect(members.map((m) => m.displayName)).toEqual(["Arthur", "émilie", "Eva", "Zoé", "Céline", "Yann", "Bob"]);
  });

  it("filters on display name, e-mail or first name, case ignored", () => {
    const members = [memberFromUser(user("u1", { displayName: "Léa Martin", email: "lea.martin@demo.test" })), memberFromUser(user("u2", { displayName: "Hugo Petit", firstName: "Hugo" }))];
    expect(filterMembers(members, "MARTIN").map((m) => m.id)).toEqual(["u1"]);
    expect(filterMembers(members, "hug").map((m) => m.id)).toEqual(["u2"]);
    expect(filterMembers(members, "  ")).toHaveLength(2);
    expect(filterMembers(members, "nobody")).toEqual([]);
  });

  it.each([
    ["Léa Martin", "LM"],
    ["hugo", "H"],
    ["Jean Paul Sartre", "JP"],
    ["", ""],
  ])("initials of %j → %j", (name, initials) => expect(memberInitials(name)).toBe(initials));
});

describe("invitation reminder failures", () => {
  it.each([
    [{ code: "functions/resource-exhausted" }, "Tu as déjà relancé cette personne récemment. Réessaie demain."],
    [{ code: "resource-exhausted" }, "Tu as déjà relancé cette personne récemment. Réessaie demain."],
    [{ code: "functions/unauthenticated" }, "Tu dois être connecté pour relancer une invitation."],
    [{ code: "functions/invalid-argument" }, "Informations manquantes, réessaie depuis la liste."],
    [{ code: "functions/not-found" }, "Cette invitation n'existe plus."],
    [{ code: "functions/permission-denied" }, "Tu n'es pas membre actif de cette organisation."],
    [{ code: "functions/failed-precondition" }, "Cette invitation ne peut plus être relancée."],
    [{ code: "functions/internal" }, "L'envoi du mail a échoué, réessaie dans un instant."],
    [new Error("boom"), "L'envoi du mail a échoué, réessaie dans un instant."],
    [{ code: "functions/aborted", message: "Trop tard" }, "Trop tard"],
    [{ code: "functions/aborted" }, "Impossible de relancer cette personne. Réessaie."],
    [{ code: "constructor" }, "Impossible de relancer cette personne. Réessaie."],
  ])("%j → %s", (error, text) => expect(nudgeErrorText(error)).toBe(text));
});
