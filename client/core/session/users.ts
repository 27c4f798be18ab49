// The users service: profile documents under "orgs/{orgId}/users".
import { getDocs, onSnapshot, query, serverTimestamp, updateDoc, where } from "firebase/firestore";
import { COLLECTIONS, typedCollection, typedDoc } from "../firebase/paths";
import { sortByDisplayName, validatePseudo } from "./userRules";
import type { UserProfile } from "./types";

export { isAdmin, validatePseudo, PSEUDO_LENGTH_MESSAGE } from "./userRules";

export function subscribeToUser(
  orgId: string,
  uid: string,
  onData: (user: UserProfile | null) => void,
  onError?: (error: Error) => void,
): () => void {
  return onSnapshot(
    typedDoc<UserProfile>(COLLECTIONS.users(orgId), uid),
    (snapshot) => onData(snapshot.exists() ? snapshot.data() : null),
    (error) => onError?.(error),
  );
}

/** Active users of the organisation (isActive exactly true), sorted by display name. One read. */
export async function listOrgUsers(orgId: string): Promise<UserProfile[]> {
  const snapshot = await getDocs(query(typedCollection<UserProfile>(COLLECTIONS.users(orgId)), where("isActive", "==", true)));
  return sortByDisplayName(snapshot.docs.map((d) => d.data()).filter((u) => u.isActive === true));
}

export async function markFeatureSeen(orgId: string, uid: string, key: string): Promise<void> {
  await updateDoc(typedDoc(COLLECTIONS.users(orgId), uid), {
    [`featuresSeen.${key}`]: true,
    updatedAt: serverTimestamp(),
  });
}

export async function updateUserPseudo(orgId: string, uid: string, pseudo: string): Promise<void> {
  const path = `${COLLECTIONS.users(orgId)}/${uid}`;
  const value = validatePseudo(pseudo, path);
  await updateDoc(typedDoc(COLLECTIONS.users(orgId), uid), { pseudo: value, updatedAt: serverTimestamp() });
}

export async function updateUserPhoto(orgId: string, uid: string, photoURL: string | null, photoPath: string | null): Promise<void> {
  await updateDoc(typedDoc(COLLECTIONS.users(orgId), uid), { photoURL, photoPath, updatedAt: serverTimestamp() });
}
