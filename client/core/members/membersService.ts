// Live reads behind the colleague list: the organisation's active users and its open invitations.
import { onSnapshot, query, where } from "firebase/firestore";
import { COLLECTIONS, typedCollection } from "../firebase/paths";
import type { ActiveUser, Invitation } from "./members";

export function subscribeToActiveUsers(
  orgId: string,
  onData: (users: ActiveUser[]) => void,
  onError: (error: Error) => void,
): () => void {
  const active = query(typedCollection<ActiveUser>(COLLECTIONS.users(orgId)), where("isActive", "==", true));
  return onSnapshot(active, (snapshot) => onData(snapshot.docs.map((d) => d.data())), onError);
}

/** Invitations still waiting for an answer ("pending", or "expired" and so renewable). */
export function subscribeToOpenInvitations(
  orgId: string,
  onData: (invitations: Invitation[]) => void,
  onError: (error: Error) => void,
): () => void {
  const open = query(typedCollection<Invitation>(COLLECTIONS.invitations(orgId)), where("status", "in", ["pending", "expired"]));
  return onSnapshot(open, (snapshot) => onData(snapshot.docs.map((d) => d.data())), onError);
}
