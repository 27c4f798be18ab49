// The one connection to the backend for this page load. `initBackend` runs once before the
// app renders; afterwards every module uses the shared handles below.
import { getApps, initializeApp, type FirebaseApp, type FirebaseOptions } from "firebase/app";
import { connectAuthEmulator, getAuth, indexedDBLocalPersistence, initializeAuth, type Auth } from "firebase/auth";
import { connectFirestoreEmulator, getFirestore, type Firestore } from "firebase/firestore";
import { connectFunctionsEmulator, getFunctions, type Functions } from "firebase/functions";
import { connectStorageEmulator, getStorage, type FirebaseStorage } from "firebase/storage";
import { loadBackendSettings, type BackendSettings } from "./settings";

export const FUNCTIONS_REGION = "europe-west1";

export let app: FirebaseApp;
export let auth: Auth;
export let db: Firestore;
export let functions: Functions;
export let storage: FirebaseStorage;
export let backendSettings: BackendSettings;

let started: Promise<void> | undefined;

function firebaseOptions(settings: BackendSettings): FirebaseOptions {
  if (settings.mode === "local") {
    return { apiKey: settings.apiKey, projectId: settings.projectId, storageBucket: settings.storageBucket };
  }
  const { mode: _mode, ...options } = settings;
  return options;
}

/** Creates the handles from the given settings (exported for tests that bring their own). */
export function connect(settings: BackendSettings): void {
  backendSettings = settings;
  app = getApps()[0] ?? initializeApp(firebaseOptions(settings));
  try {
    // Never getAuth(): with it WebKit loads an outside script for pop-up sign-in at start.
    auth = initializeAuth(app, { persistence: indexedDBLocalPersistence });
  } catch (error) {
    // Already initialised in this page (hot reload): reuse that instance as it is.
    console.error("[firebase] Auth persistence could not be set:", error);
    auth = getAuth(app);
  }
  db = getFirestore(app);
  functions = getFunctions(app, FUNCTIONS_REGION);
  storage = getStorage(app);
  if (settings.mode === "local") {
    const { host, port } = settings;
    connectAuthEmulator(auth, `http://${host}:${port}`, { disableWarnings: true });
    connectFirestoreEmulator(db, host, port);
    connectFunctionsEmulator(functions, host, port);
    connectStorageEmulator(storage, host, port);
  }
}

/** Reads the backend settings once and connects; later calls return the same promise. */
export function initBackend(): Promise<void> {
  started ??= loadBackendSettings().then(connect);
  return started;
}

/** True when the backend runs on this machine (desktop app or local website). */
export function isLocalBackend(): boolean {
  return backendSettings?.mode === "local";
}
