// Where the backend is: a local Kelvari backend announced by whoever serves the pages
// (/backend.json), or hosted Firebase configured at build time.

export interface LocalBackendSettings {
  mode: "local";
  host: string;
  port: number;
  projectId: string;
  apiKey: string;
  storageBucket: string;
}

export interface HostedBackendSettings {
  mode: "hosted";
  apiKey: string;
  authDomain?: string;
  projectId: string;
  storageBucket?: string;
  messagingSenderId?: string;
  appId?: string;
}

export type BackendSettings = LocalBackendSettings | HostedBackendSettings;

export class BackendSettingsError extends Error {
  constructor(message: string) {
    super(message);
    this.name = "BackendSettingsError";
  }
}

function text(value: unknown): string | undefined {
  return typeof value === "string" && value.trim() !== "" ? value.trim() : undefined;
}

/** Checks a discovery document; throws BackendSettingsError naming the bad field. */
export function parseDiscovery(doc: unknown): LocalBackendSettings {
  if (typeof doc !== "object" || doc === null) throw new BackendSettingsError("backend.json is not an object");
  const record = doc as Record<string, unknown>;
  if (record.mode !== "local") throw new BackendSettingsError(`backend.json: unsupported mode ${String(record.mode)}`);
  const host = text(record.host);
  const projectId = text(record.projectId);
  const apiKey = text(record.apiKey);
  const port = record.port;
  if (!host) throw new BackendSettingsError("backend.json: host missing");
  if (typeof port !== "number" || !Number.isInteger(port) || port < 1 || port > 65535) {
    throw new BackendSettingsError("backend.json: port must be an integer from 1 to 65535");
  }
  if (!projectId) throw new BackendSettingsError("backend.json: projectId missing");
  if (!apiKey) throw new BackendSettingsError("backend.json: apiKey missing");
  return {
    mode: "local",
    host,
    port,
    projectId,
    apiKey,
    storageBucket: text(record.storageBucket) ?? `${projectId}.appspot.com`,
  };
}

/** Hosted settings from the build; null when the build carries none. */
export function hostedSettingsFromEnv(env: Record<string, string | undefined>): HostedBackendSettings | null {
  const apiKey = text(env.VITE_FIREBASE_API_KEY);
  const projectId = text(env.VITE_FIREBASE_PROJECT_ID);
  if (!apiKey || !projectId) return null;
  return {
    mode: "hosted",
    apiKey,
    projectId,
    authDomain: text(env.VITE_FIREBASE_AUTH_DOMAIN),
    storageBucket: text(env.VITE_FIREBASE_STORAGE_BUCKET),
    messagingSenderId: text(env.VITE_FIREBASE_MESSAGING_SENDER_ID),
    appId: text(env.VITE_FIREBASE_APP_ID),
  };
}

/** Set by an inline script of the document: its request for /backend.json, started before any script arrived. */
export const STARTED_DISCOVERY = "__kelvariDiscovery";

/**
 * A fetch that answers the first request for /backend.json with the one the document already
 * started (saving a round trip on a slow link), and anything else, or a later call, normally.
 */
export function startedDiscoveryFetch(
  scope: Record<string, unknown> = globalThis as unknown as Record<string, unknown>,
  fetchImpl: typeof fetch = fetch,
): typeof fetch {
  return ((input: RequestInfo | URL, init?: RequestInit) => {
    const started = scope[STARTED_DISCOVERY];
    if (input === "/backend.json" && started instanceof Promise) {
      delete scope[STARTED_DISCOVERY];
      return started.then((response: unknown) => {
        if (response instanceof Response) return response;
        throw new TypeError("the document could not read /backend.json");
      });
    }
    return fetchImpl(input, init);
  }) as typeof fetch;
}

/**
 * Reads /backend.json once. A missing document (or a page server that answers it with
 * something other than JSON, such as a fallback page) means hosted mode; a discovery
 * document that is there but wrong is an error, never a silent switch to another backend.
 */
export async function loadBackendSettings(
  fetchImpl: typeof fetch = fetch,
  env: Record<string, string | undefined> = import.meta.env,
): Promise<BackendSettings> {
  let discovery: unknown = undefined;
  try {
    const response = await fetchImpl("/backend.json", { cache: "no-store" });
    const type = response.headers.get("content-type") ?? "";
    if (response.ok && type.includes("json")) discovery = await response.json();
  } catch {
    discovery = undefined;
  }
  if (discovery !== undefined) return parseDiscovery(discovery);
  const hosted = hostedSettingsFromEnv(env);
  if (!hosted) throw new BackendSettingsError("No backend: /backend.json is absent and the build has no Firebase settings");
  return hosted;
}
