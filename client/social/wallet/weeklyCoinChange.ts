// The net Ruvirodo change of the current week, from the newest ledger entries.
import { toDateOrNull } from "../../core/firebase/documentValues";

export interface LedgerEntryLike {
  type?: unknown;
  amount?: unknown;
  createdAt?: unknown;
}

/** The local Monday 00:00 of the week holding `now` (Sunday counts as the seventh day). */
export function localWeekStart(now: Date = new Date()): Date {
  const start = new Date(now.getFullYear(), now.getMonth(), now.getDate());
  start.setDate(start.getDate() - ((start.getDay() || 7) - 1));
  return start;
}

const SIGNS: Record<string, number> = { earn: 1, transfer_in: 1, spend: -1, transfer_out: -1 };

/** Earnings and incoming transfers add, spending and outgoing transfers subtract; other entries are ignored. */
export function weeklyNetChange(entries: LedgerEntryLike[], weekStart: Date): number {
  let total = 0;
  for (const entry of entries) {
    const sign = SIGNS[String(entry.type)];
    const at = toDateOrNull(entry.createdAt);
    if (!sign || !at || at.getTime() < weekStart.getTime()) continue;
    const amount = Number(entry.amount);
    if (Number.isFinite(amount)) total += sign * Math.abs(amount);
  }
  return total;
}
