import { describe, expect, it } from "vitest";
import { Timestamp } from "firebase/firestore";
import type { Gift } from "../core/gifts";
import { formatAge, giftRows, historyCounters, kindOfSource, ledgerRows, mergeHistory, rowLabel, rowSign, type LedgerEntry } from "./history";

const NOW = new Date(2026, 2, 20, 12);
const ago = (ms: number) => Timestamp.fromMillis(NOW.getTime() - ms);
const entry = (id: string, fields: Partial<LedgerEntry>): LedgerEntry => ({ id, type: "earn", amount: 10, createdAt: ago(1000), ...fields });

describe("ledger rows", () => {
  it.each([
    ["teamgift_payout", "earn", "teamgift_received", "TeamGift recu", "+"],
    ["admin_adjustment", "spend", "admin_adjustment", "Ajustement admin", "-"],
    ["admin_adjustment", "earn", "admin_adjustment", "Ajustement admin", "+"],
    ["checkin", "earn", "checkin", "Check-in", "+"],
    ["blindtest_entry", "spend", "blindtest_entry", "BlindTest entree", "-"],
    ["pronostic_reward", "earn", "pronostic_reward", "Pronostics recompense", "+"],
    ["mystery_bonus", "earn", "win", "Gain", "+"],
    ["toString", "earn", "win", "Gain", "+"],
  ])("source %s (%s) → %s, %s, %s", (source, type, kind, label, sign) => {
    const [row] = ledgerRows([entry("e1", { source, type })], NOW);
    expect(row).toMatchObject({ kind });
    expect(rowLabel(row!)).toBe(label);
    expect(rowSign(row!)).toBe(sign);
  });

  it("an unknown source is counted under Bonus; a description replaces the label", () => {
    const rows = ledgerRows([entry("e1", { source: "mystery_bonus", amount: 7, description: "Prime de Noël" })], NOW);
    expect(rowLabel(rows[0]!)).toBe("Prime de Noël");
    expect(historyCounters(rows).find((c) => c.label === "Bonus")?.total).toBe(7);
  });

  it("leaves gift entries out, reads amounts as absolute values and a missing time as now", () => {
    const rows = ledgerRows([entry("g", { source: "gift" }), entry("s", { source: "quiz_entry", type: "spend", amount: -20, createdAt: undefined })], NOW);
    expect(rows).toEqual([{ id: "s", kind: "quiz_entry", amount: 20, date: NOW, label: undefined }]);
  });
});

describe("gift rows and the merged history", () => {
  const gift = (id: string, senderUid: string, receiverUid: string, amount: number, minutesAgo: number): Gift => ({
    id,
    orgId: "o",
    senderUid,
    receiverUid,
    amount,
    message: "Merci !",
    isPublic: true,
    status: "completed",
    createdAt: ago(minutesAgo * 60_000),
    senderName: `nom-${senderUid}`,
    receiverName: `nom-${receiverUid}`,
    senderPhotoURL: `photo-${senderUid}`,
    receiverPhotoURL: null,
  });

  it("names the other party and shows their photo", () => {
    const [sent, received] = giftRows([gift("a", "me", "lea", 15, 1), gift("b", "hugo", "me", 5, 2)], "me", NOW);
    expect(sent).toMatchObject({ kind: "gift_sent", label: "nom-lea", counterpartUid: "lea", counterpartPhotoURL: null, message: "Merci !", amount: 15 });
    expect(received).toMatchObject({ kind: "gift_received", label: "nom-hugo", counterpartUid: "hugo", counterpartPhotoURL: "photo-hugo" });
    expect(rowSign(sent!)).toBe("-");
    expect(rowSign(received!)).toBe("+");
  });

  it("joins both parts newest first; each counter sums its rows' amounts", () => {
    const ledger = ledgerRows(
      [
        entry("c", { source: "checkin", amount: 80, createdAt: ago(3 * 60_000) }),
        entry("e", { source: "event_reward", amount: 30, createdAt: ago(10 * 60_000) }),
        entry("w", { source: "blindtest_win", amount: 12 }),
        entry("q", { source: "quiz_win", amount: 8 }),
        entry("a", { source: "activation", amount: 50 }),
      ],
      NOW,
    );
    const gifts = giftRows([gift("s", "me", "lea", 15, 2), gift("r1", "hugo", "me", 5, 4), gift("r2", "lea", "me", 10, 20)], "me", NOW);
    const rows = mergeHistory(ledger, gifts);
    expect(rows.map((r) => r.id)).toEqual(["w", "q", "a", "s", "c", "r1", "e", "r2"]);
    expect(Object.fromEntries(historyCounters(rows).map((c) => [c.label, c.total]))).toEqual({ Vevuv: 80, Recus: 15, Envoyes: 15, Events: 30, Jeux: 20, Bonus: 50 });
  });
});

describe("age of a row", () => {
  it.each([
    [30_000, "A l'instant"],
    [5 * 60_000, "Il y a 5min"],
    [59 * 60_000, "Il y a 59min"],
    [3 * 3_600_000, "Il y a 3h"],
    [23 * 3_600_000, "Il y a 23h"],
  ])("%i ms ago → %s", (ms, text) => expect(formatAge(new Date(NOW.getTime() - ms), NOW)).toBe(text));

  it("a day or more ago shows the day and the short month", () => {
    expect(formatAge(new Date(2026, 2, 3, 9), NOW)).toBe("3 mars");
  });
});

describe("source table", () => {
  it("a source the table does not name, or none, is a win", () => {
    expect(kindOfSource(undefined)).toBe("win");
    expect(kindOfSource("gift_sent")).toBe("win");
  });
});
