import { useEffect, useState } from "react";
import { limit, onSnapshot, orderBy, query } from "firebase/firestore";
import { COLLECTIONS, typedCollection } from "../../core/firebase/paths";
import { useRequiredAuth } from "../../core/session/AuthProvider";
import { localWeekStart, weeklyNetChange, type LedgerEntryLike } from "./weeklyCoinChange";

/** Live net change of the week starting at `weekStart`, over the 100 newest ledger entries. */
export function subscribeToWeeklyCoinChange(
  orgId: string,
  uid: string,
  weekStart: Date,
  onChange: (change: number) => void,
  onError: (error: Error) => void,
): () => void {
  const ledger = query(typedCollection<LedgerEntryLike>(COLLECTIONS.ledger(orgId, uid)), orderBy("createdAt", "desc"), limit(100));
  return onSnapshot(
    ledger,
    (snapshot) => onChange(weeklyNetChange(snapshot.docs.map((d) => d.data()), weekStart)),
    onError,
  );
}

/** The week's net change since this week's local Monday; a failure keeps the last value (0 at first). */
export function useWeeklyCoinChange(): number {
  const { uid, orgId } = useRequiredAuth();
  const [change, setChange] = useState(0);
  const weekStartTime = localWeekStart().getTime();
  useEffect(
    () =>
      subscribeToWeeklyCoinChange(orgId, uid, new Date(weekStartTime), setChange, (error) =>
        console.error("[useWeeklyCoinChange] Ledger subscription error:", error),
      ),
    [orgId, uid, weekStartTime],
  );
  return change;
}
