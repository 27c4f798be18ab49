import { useEffect, useMemo, useState } from "react";
import { useRequiredAuth } from "../../core/session/AuthProvider";
import type { Gift } from "../core/gifts";
import { giftRows, ledgerRows, mergeHistory, type HistoryRow, type LedgerEntry } from "./history";
import { subscribeToAllCompletedGifts } from "./giftService";
import { subscribeToAllLedger } from "./walletService";

type Subscribe<T> = (orgId: string, uid: string, onData: (items: T[]) => void, onError: (error: Error) => void) => () => void;

/** One live list and whether it has answered once; a failure counts as an answer and keeps the list. */
function useLiveList<T>(subscribe: Subscribe<T>, tag: string): { items: T[]; answered: boolean } {
  const { orgId, uid } = useRequiredAuth();
  const [part, setPart] = useState<{ items: T[]; answered: boolean }>({ items: [], answered: false });
  useEffect(() => {
    setPart({ items: [], answered: false });
    return subscribe(
      orgId,
      uid,
      (items) => setPart({ items, answered: true }),
      (error) => {
        console.error(`[wallet] ${tag} subscription error:`, error);
        setPart((p) => ({ ...p, answered: true }));
      },
    );
  }, [subscribe, orgId, uid, tag]);
  return part;
}

/** The merged history, live; loading until both the ledger and the gifts have answered once (or failed). */
export function useWalletHistory(): { rows: HistoryRow[]; isLoading: boolean } {
  const { uid } = useRequiredAuth();
  const ledger = useLiveList<LedgerEntry>(subscribeToAllLedger, "Ledger");
  const gifts = useLiveList<Gift>(subscribeToAllCompletedGifts, "Gifts");
  const rows = useMemo(() => mergeHistory(ledgerRows(ledger.items), giftRows(gifts.items, uid)), [ledger.items, gifts.items, uid]);
  return { rows, isLoading: !ledger.answered || !gifts.answered };
}
