// The Firestore handle, created on first import (after initBackend).
import { connectFirestoreEmulator, getFirestore, type Firestore } from "firebase/firestore";
import { app, initBackend, localEndpoint } from "./connection";

function create(): Firestore {
  const firestore = getFirestore(app);
  const local = localEndpoint();
  if (local) connectFirestoreEmulator(firestore, local.host, local.port);
  return firestore;
}

// A page's code may be fetched while the backend settings are still loading: wait for them.
await initBackend();

export const db: Firestore = create();
