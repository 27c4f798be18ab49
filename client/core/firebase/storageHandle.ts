// The Cloud Storage handle, created on first import.
import { connectStorageEmulator, getStorage, type FirebaseStorage } from "firebase/storage";
import { app, localEndpoint } from "./connection";

function create(): FirebaseStorage {
  const handle = getStorage(app);
  const local = localEndpoint();
  if (local) connectStorageEmulator(handle, local.host, local.port);
  return handle;
}

export const storage: FirebaseStorage = create();
