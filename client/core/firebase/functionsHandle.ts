// The callable-functions handle (region europe-west1), created on first import.
import { connectFunctionsEmulator, getFunctions, type Functions } from "firebase/functions";
import { FUNCTIONS_REGION, app, initBackend, localEndpoint } from "./connection";

function create(): Functions {
  const handle = getFunctions(app, FUNCTIONS_REGION);
  const local = localEndpoint();
  if (local) connectFunctionsEmulator(handle, local.host, local.port);
  return handle;
}

// A page's code may be fetched while the backend settings are still loading: wait for them.
await initBackend();

export const functions: Functions = create();
