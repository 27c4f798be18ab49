// The wallet document and the ledger, both written by the backend; the client only clears the
// celebration it has shown.
import { doc, limit, onSnapshot, orderBy, query, updateDoc } from "firebase/firestore";
import { COLLECTIONS, segment, typedCollection, typedDoc } from "../../core/firebase/paths";
import { db } from "../../core/firebase/firestore";
import type { PendingCelebration } from "./celebration";
import type { LedgerEntry } from "./history";

export interface Wallet {
  id: string;
  pendingCelebration?: PendingCelebration | null;
}

/** The user's wallet document, live (null while it does not exist). */
export function subscribeToWallet(orgId: string, uid: string, onData: (wallet: Wallet | null) => void, onError: (error: Error) => void): () => void {
  return onSnapshot(typedDoc<Wallet>(COLLECTIONS.wallets(orgId), uid), (snapshot) => onData(snapshot.exists() ? snapshot.data() : null), onError);
}

export async function clearPendingCelebration(orgId: string, uid: string): Promise<void> {
  await updateDoc(doc(db, COLLECTIONS.wallets(orgId), segment(uid)), { pendingCelebration: null });
}

/** The 200 newest ledger entries, newest first. */
export function subscribeToAllLedger(orgId: string, uid: string, onData: (entries: LedgerEntry[]) => void, onError: (error: Error) => void): () => void {
  const newest = query(typedCollection<LedgerEntry>(COLLECTIONS.ledger(orgId, uid)), orderBy("createdAt", "desc"), limit(200));
  return onSnapshot(newest, (snapshot) => onData(snapshot.docs.map((d) => d.data())), onError);
}
