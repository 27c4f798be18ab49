import { isLocalBackend } from "./connection";

export const OFFLINE_MESSAGE = "Pas de connexion internet";

/**
 * Fails with "Pas de connexion internet" when the device says it is offline. A backend on
 * this machine is reachable without any network, so the local mode always passes.
 */
export function assertConnected(local: boolean = isLocalBackend(), online: boolean | undefined = navigatorOnline()): void {
  if (local) return;
  if (online === false) throw new Error(OFFLINE_MESSAGE);
}

function navigatorOnline(): boolean | undefined {
  return typeof navigator !== "undefined" && typeof navigator.onLine === "boolean" ? navigator.onLine : undefined;
}
