// The Cloud Storage handle, created on first import.
import { connectStorageEmulator, getStorage, type FirebaseStorage } from "firebase/storage";
import { app, initBackend, localEndpoint } from "./connection";

function create(): FirebaseStorage {
  const handle = getStorage(app);
  const local = localEndpoint();
  if (local) connectStorageEmulator(handle, local.host, local.port);
  return handle;
}

// A page's code may be fetched while the backend settings are still loading: wait for them.
await initBackend();

export const storage: FirebaseStorage = create();
