// Typed references built from the path map; reads yield the document data plus `id`.
import {
  collection,
  doc,
  type CollectionReference,
  type DocumentData,
  type DocumentReference,
  type FirestoreDataConverter,
  type QueryDocumentSnapshot,
} from "firebase/firestore";
import { db } from "./firestore";
import { segment } from "./collections";

export { COLLECTIONS, asOrgId, asUserId, asGiftId, orgPath, segment } from "./collections";
export type { OrgId, UserId, GiftId } from "./collections";

export type WithId<T> = T & { id: string };

function withIdConverter<T extends DocumentData>(): FirestoreDataConverter<WithId<T>, DocumentData> {
  return {
    toFirestore(value) {
      const { id: _id, ...data } = value as WithId<T>;
      return data;
    },
    fromFirestore(snapshot: QueryDocumentSnapshot) {
      return { ...(snapshot.data() as T), id: snapshot.id };
    },
  };
}

/** A document reference whose reads yield the data plus `id`. */
export function typedDoc<T extends DocumentData>(collectionPath: string, id: string): DocumentReference<WithId<T>, DocumentData> {
  return doc(db, collectionPath, segment(id)).withConverter(withIdConverter<T>());
}

/** A collection reference whose documents read as their data plus `id`. */
export function typedCollection<T extends DocumentData>(collectionPath: string): CollectionReference<WithId<T>, DocumentData> {
  return collection(db, collectionPath).withConverter(withIdConverter<T>());
}
