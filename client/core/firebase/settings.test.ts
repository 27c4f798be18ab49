import { describe, expect, it } from "vitest";
import { BackendSettingsError, hostedSettingsFromEnv, loadBackendSettings, parseDiscovery } from "./settings";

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
