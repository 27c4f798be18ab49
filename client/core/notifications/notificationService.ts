// Notification documents "orgs/{orgId}/users/{uid}/notifications/{id}": written by the backend,
// the client only marks them read.
import { getDocs, limit, onSnapshot, orderBy, query, serverTimestamp, updateDoc, where } from "firebase/firestore";
import { COLLECTIONS, typedCollection, typedDoc } from "../firebase/paths";
import { MENTION_TYPES, type NotificationItem } from "./notificationKinds";

/** Every list holds at most the 50 newest notifications. */
const MAX_LIST = 50;

const collectionOf = (orgId: string, uid: string) => typedCollection<NotificationItem>(COLLECTIONS.notifications(orgId, uid));

export function subscribeToNotifications(
  orgId: string,
  uid: string,
  onData: (items: NotificationItem[]) => void,
  onError: (error: Error) => void,
  unreadOnly = false,
  size = 50,
): () => void {
  const filters = unreadOnly ? [where("isRead", "==", false)] : [];
  const q = query(collectionOf(orgId, uid), ...filters, orderBy("createdAt", "desc"), limit(Math.min(size, MAX_LIST)));
  return onSnapshot(q, (snapshot) => onData(snapshot.docs.map((d) => d.data())), onError);
}

export async function markNotificationAsRead(orgId: string, uid: string, id: string): Promise<void> {
  await updateDoc(typedDoc(COLLECTIONS.notifications(orgId, uid), id), { isRead: true, readAt: serverTimestamp() });
}

export async function markAllNotificationsAsRead(orgId: string, uid: string): Promise<void> {
  const unread = await getDocs(query(collectionOf(orgId, uid), where("isRead", "==", false), orderBy("createdAt", "desc"), limit(MAX_LIST)));
  await Promise.all(unread.docs.map((d) => markNotificationAsRead(orgId, uid, d.id)));
}

export function subscribeToUnreadMentionCount(orgId: string, uid: string, onCount: (count: number) => void, onError: (error: Error) => void): () => void {
  const q = query(collectionOf(orgId, uid), where("isRead", "==", false), where("type", "in", MENTION_TYPES), orderBy("createdAt", "desc"), limit(100));
  return onSnapshot(q, (snapshot) => onCount(snapshot.size), onError);
}

export function subscribeToMentionParentIds(orgId: string, uid: string, onIds: (ids: Set<string>) => void, onError: (error: Error) => void): () => void {
  const q = query(collectionOf(orgId, uid), where("type", "in", MENTION_TYPES), orderBy("createdAt", "desc"), limit(200));
  return onSnapshot(
    q,
    (snapshot) => onIds(new Set(snapshot.docs.map((d) => d.data().data?.parentId).filter((id): id is string => typeof id === "string"))),
    onError,
  );
}

export async function markMentionNotificationsAsRead(orgId: string, uid: string): Promise<void> {
  const unread = await getDocs(query(collectionOf(orgId, uid), where("isRead", "==", false), where("type", "in", MENTION_TYPES), orderBy("createdAt", "desc"), limit(100)));
  await Promise.all(unread.docs.map((d) => markNotificationAsRead(orgId, uid, d.id)));
}
