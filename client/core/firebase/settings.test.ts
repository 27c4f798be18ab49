import { describe, expect, it } from "vitest";
import {
  BackendSettingsError,
  STARTED_DISCOVERY,
  hostedSettingsFromEnv,
  loadBackendSettings,
  parseDiscovery,
  startedDiscoveryFetch,
} from "./settings";

const good = { mode: "local", host: "127.0.0.1", port: 4123, projectId: "kelvari-local", apiKey: "local-key" };

function fakeFetch(answer: { status?: number; type?: string; body?: string } | "throw"): typeof fetch {
  return (async () => {
    if (answer === "throw") throw new TypeError("Failed to fetch");
    return new Response(answer.body ?? "", {
      status: answer.status ?? 200,
      headers: { "content-type": answer.type ?? "application/json" },
    });
  }) as typeof fetch;
}

const hostedEnv = { VITE_FIREBASE_API_KEY: "k", VITE_FIREBASE_PROJECT_ID: "p", VITE_FIREBASE_AUTH_DOMAIN: "p.example" };

describe("backend discovery", () => {
  it("accepts a local discovery document and names a bucket", () => {
    expect(parseDiscovery(good)).toEqual({ ...good, storageBucket: "kelvari-local.appspot.com" });
  });

  it.each([
    [{ ...good, mode: "cloud" }, /mode/],
    [{ ...good, host: "" }, /host/],
    [{ ...good, port: 0 }, /port/],
    [{ ...good, port: "4123" }, /port/],
    [{ ...good, port: 70000 }, /port/],
    [{ ...good, projectId: undefined }, /projectId/],
    [{ ...good, apiKey: 5 }, /apiKey/],
    [null, /object/],
  ])("refuses %o", (doc, message) => {
    expect(() => parseDiscovery(doc)).toThrow(message);
  });

  it.each([
    { name: "served discovery", answer: { body: JSON.stringify(good) }, env: {}, mode: "local" },
    { name: "404 falls back to hosted", answer: { status: 404, body: "nope", type: "text/plain" }, env: hostedEnv, mode: "hosted" },
    { name: "an HTML fallback page is not discovery", answer: { body: "<html>", type: "text/html" }, env: hostedEnv, mode: "hosted" },
    { name: "unreachable falls back to hosted", answer: "throw" as const, env: hostedEnv, mode: "hosted" },
  ])("$name", async ({ answer, env, mode }) => {
    const settings = await loadBackendSettings(fakeFetch(answer), env);
    expect(settings.mode).toBe(mode);
  });

  it("fails clearly with neither discovery nor build settings", async () => {
    await expect(loadBackendSettings(fakeFetch({ status: 404 }), {})).rejects.toBeInstanceOf(BackendSettingsError);
  });

  it("a broken discovery document is an error, not a switch to hosted", async () => {
    await expect(loadBackendSettings(fakeFetch({ body: JSON.stringify({ ...good, port: -1 }) }), hostedEnv)).rejects.toThrow(/port/);
  });

  it("hosted settings need at least an API key and a project", () => {
    expect(hostedSettingsFromEnv({ VITE_FIREBASE_API_KEY: "k" })).toBeNull();
    expect(hostedSettingsFromEnv(hostedEnv)).toMatchObject({ mode: "hosted", apiKey: "k", projectId: "p", authDomain: "p.example" });
  });
});

describe("the discovery request the document started", () => {
  const answer = () => new Response(JSON.stringify(good), { headers: { "content-type": "application/json" } });

  it("answers the first read of /backend.json, then lets requests through", async () => {
    const calls: string[] = [];
    const network = (async (input: RequestInfo | URL) => (calls.push(String(input)), answer())) as typeof fetch;
    const scope: Record<string, unknown> = { [STARTED_DISCOVERY]: Promise.resolve(answer()) };
    const fetchImpl = startedDiscoveryFetch(scope, network);
    expect((await loadBackendSettings(fetchImpl, {})).mode).toBe("local");
    expect(calls).toEqual([]);
    expect(scope[STARTED_DISCOVERY]).toBeUndefined();
    await fetchImpl("/backend.json");
    await fetchImpl("/other");
    expect(calls).toEqual(["/backend.json", "/other"]);
  });

  it("reads as an unreachable document when the early request failed", async () => {
    const scope: Record<string, unknown> = { [STARTED_DISCOVERY]: Promise.resolve(null) };
    const settings = await loadBackendSettings(startedDiscoveryFetch(scope, fakeFetch("throw")), hostedEnv);
    expect(settings.mode).toBe("hosted");
  });

  it("fetches as usual when the document started nothing", async () => {
    const settings = await loadBackendSettings(startedDiscoveryFetch({}, fakeFetch({ body: JSON.stringify(good) })), {});
    expect(settings.mode).toBe("local");
  });
});
