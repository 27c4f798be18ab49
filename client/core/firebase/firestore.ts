// The Firestore handle, created on first import (after initBackend).
import { connectFirestoreEmulator, getFirestore, type Firestore } from "firebase/firestore";
import { app, localEndpoint } from "./connection";

function create(): Firestore {
  const firestore = getFirestore(app);
  const local = localEndpoint();
  if (local) connectFirestoreEmulator(firestore, local.host, local.port);
  return firestore;
}

export const db: Firestore = create();
