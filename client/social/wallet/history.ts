// The wallet's transaction history: ledger entries and completed gifts as one list of rows.
import { toDateOrNull } from "../../core/firebase/documentValues";
import type { Gift } from "../core/gifts";

export interface LedgerEntry {
  id: string;
  createdAt?: unknown;
  type?: string;
  amount?: number;
  source?: string;
  description?: string;
}

export type HistoryKind =
  | "checkin"
  | "win"
  | "gift_received"
  | "gift_sent"
  | "event_reward"
  | "blindtest_win"
  | "blindtest_entry"
  | "quiz_win"
  | "quiz_entry"
  | "activation"
  | "teamgift_contribute"
  | "teamgift_received"
  | "blindtest_refund"
  | "quiz_refund"
  | "challenge_entry"
  | "challenge_win"
  | "challenge_refund"
  | "pronostic_entry"
  | "pronostic_reward"
  | "pronostic_refund"
  | "admin_adjustment";

export type Sign = "+" | "-";

/** Each kind's label and the sign its amounts carry. */
export const KINDS: Record<HistoryKind, { label: string; sign: Sign }> = {
  checkin: { label: "Check-in", sign: "+" },
  win: { label: "Gain", sign: "+" },
  gift_received: { label: "Gift recu", sign: "+" },
  gift_sent: { label: "Gift envoye", sign: "-" },
  event_reward: { label: "Evenement", sign: "+" },
  blindtest_win: { label: "BlindTest gagne", sign: "+" },
  blindtest_entry: { label: "BlindTest entree", sign: "-" },
  quiz_win: { label: "Quiz gagne", sign: "+" },
  quiz_entry: { label: "Quiz entree", sign: "-" },
  activation: { label: "Activation", sign: "+" },
  teamgift_contribute: { label: "TeamGift contribution", sign: "-" },
  teamgift_received: { label: "TeamGift recu", sign: "+" },
  blindtest_refund: { label: "BlindTest remboursement", sign: "+" },
  quiz_refund: { label: "Quiz remboursement", sign: "+" },
  challenge_entry: { label: "Challenge entree", sign: "-" },
  challenge_win: { label: "Challenge gagne", sign: "+" },
  challenge_refund: { label: "Challenge remboursement", sign: "+" },
  pronostic_entry: { label: "Pronostics inscription", sign: "-" },
  pronostic_reward: { label: "Pronostics recompense", sign: "+" },
  pronostic_refund: { label: "Pronostics remboursement", sign: "+" },
  admin_adjustment: { label: "Ajustement admin", sign: "+" },
};

// Ledger source → kind. Entries of source "gift" never become rows: gifts come from their documents.
const SOURCES: Record<string, HistoryKind> = {
  checkin: "checkin",
  event_reward: "event_reward",
  blindtest_win: "blindtest_win",
  blindtest_entry: "blindtest_entry",
  quiz_win: "quiz_win",
  quiz_entry: "quiz_entry",
  activation: "activation",
  teamgift_contribute: "teamgift_contribute",
  teamgift_payout: "teamgift_received",
  blindtest_refund: "blindtest_refund",
  quiz_refund: "quiz_refund",
  challenge_entry: "challenge_entry",
  challenge_win: "challenge_win",
  challenge_refund: "challenge_refund",
  pronostic_entry: "pronostic_entry",
  pronostic_reward: "pronostic_reward",
  pronostic_refund: "pronostic_refund",
  admin_adjustment: "admin_adjustment",
};

/** The history kind of a ledger source; any source not in the table is a "win". */
export function kindOfSource(source: string | undefined): HistoryKind {
  return source && Object.hasOwn(SOURCES, source) ? SOURCES[source]! : "win";
}

export interface HistoryRow {
  id: string;
  kind: HistoryKind;
  /** Always positive. */
  amount: number;
  date: Date;
  label?: string;
  message?: string;
  counterpartUid?: string;
  counterpartPhotoURL?: string | null;
  /** Administrative adjustments carry the sign of their entry's type. */
  sign?: Sign;
}

/** The sign a row is shown with. */
export const rowSign = (row: HistoryRow): Sign => row.sign ?? KINDS[row.kind].sign;
/** The text a row is shown with: its own label, else its kind's. */
export const rowLabel = (row: HistoryRow): string => row.label || KINDS[row.kind].label;

/** Ledger entries as rows; gifts are left out (they come from the gift documents). */
export function ledgerRows(entries: LedgerEntry[], now: Date = new Date()): HistoryRow[] {
  return entries
    .filter((entry) => entry.source !== "gift")
    .map((entry) => {
      const kind = kindOfSource(entry.source);
      const row: HistoryRow = {
        id: entry.id,
        kind,
        amount: Math.abs(Number(entry.amount) || 0),
        date: toDateOrNull(entry.createdAt) ?? now,
        label: entry.description,
      };
      if (kind === "admin_adjustment") row.sign = entry.type === "earn" ? "+" : "-";
      return row;
    });
}

/** Completed gifts the user sent or received, as rows named after the other party. */
export function giftRows(gifts: Gift[], uid: string, now: Date = new Date()): HistoryRow[] {
  return gifts.map((gift) => {
    const sent = gift.senderUid === uid;
    return {
      id: gift.id,
      kind: sent ? "gift_sent" : "gift_received",
      amount: Math.abs(Number(gift.amount) || 0),
      date: toDateOrNull(gift.createdAt) ?? now,
      label: sent ? gift.receiverName : gift.senderName,
      message: gift.message,
      counterpartUid: sent ? gift.receiverUid : gift.senderUid,
      counterpartPhotoURL: (sent ? gift.receiverPhotoURL : gift.senderPhotoURL) ?? null,
    };
  });
}

/** Both parts joined, newest first. */
export function mergeHistory(ledger: HistoryRow[], gifts: HistoryRow[]): HistoryRow[] {
  return [...ledger, ...gifts].sort((a, b) => b.date.getTime() - a.date.getTime());
}

export interface Counter {
  label: string;
  total: number;
}

const COUNTERS: { label: string; kinds: HistoryKind[] }[] = [
  { label: "Vevuv", kinds: ["checkin"] },
  { label: "Recus", kinds: ["gift_received"] },
  { label: "Envoyes", kinds: ["gift_sent"] },
  { label: "Events", kinds: ["event_reward"] },
  { label: "Jeux", kinds: ["blindtest_win", "quiz_win"] },
  { label: "Bonus", kinds: ["activation", "win"] },
];

/** The six counters of the wallet page, each the sum of its rows' amounts. */
export function historyCounters(rows: HistoryRow[]): Counter[] {
  return COUNTERS.map(({ label, kinds }) => ({
    label,
    total: rows.filter((row) => kinds.includes(row.kind)).reduce((sum, row) => sum + row.amount, 0),
  }));
}

const MINUTE = 60_000;
const DAY_MONTH = new Intl.DateTimeFormat("fr-FR", { day: "numeric", month: "short" });

/** How long ago: "A l'instant", "Il y a 5min", "Il y a 3h", else the day and short month. */
export function formatAge(date: Date, now: Date = new Date()): string {
  const elapsed = now.getTime() - date.getTime();
  if (elapsed < MINUTE) return "A l'instant";
  if (elapsed < 60 * MINUTE) return `Il y a ${Math.floor(elapsed / MINUTE)}min`;
  if (elapsed < 24 * 60 * MINUTE) return `Il y a ${Math.floor(elapsed / (60 * MINUTE))}h`;
  return DAY_MONTH.format(date);
}
