// A real `kelvari-backend` for a test: `serve` on 127.0.0.1 with a port chosen by the system and
// a data folder of its own, its administration commands, and its discovery document.
import { execFile, spawn } from "node:child_process";
import { existsSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { promisify } from "node:util";
import { startServerProcess } from "./server_process.mjs";

const run = promisify(execFile);

/** A new empty folder under the system's temporary folder. */
export function tempDir(prefix) {
  return mkdtempSync(join(tmpdir(), `kelvari-${prefix}-`));
}

/**
 * `kelvari-backend serve` on 127.0.0.1 (port 0 unless `port` is given); resolves once it printed
 * "listening on". Without `dataDir` it gets a temporary data folder that `stop()` removes; a
 * caller's `dataDir` is kept (to restart on it). The demo organisation is seeded only with `seed`
 * (seconds of password hashing); `webDir` is served as the pages; `sandbox` sets
 * KELVARI_TEST_SANDBOX=1 (sandbox/** open to every signed-in caller, for the SDK suites).
 */
export async function startBackend({ binary, dataDir, port = 0, env = {}, seed = false, webDir = null, sandbox = false }) {
  if (!existsSync(binary)) throw new Error(`${binary} is missing: build the backend first`);
  const ownData = !dataDir;
  const data = dataDir ?? tempDir("backend-data");
  const args = ["serve", "--host", "127.0.0.1", "--port", String(port), "--data", data];
  if (!seed) args.push("--no-seed");
  if (webDir) args.push("--web", webDir);
  let server;
  try {
    server = await startServerProcess(binary, args, {
      env: { KELVARI_TEST_SANDBOX: sandbox ? "1" : "", ...env },
      timeoutMs: seed ? 60_000 : 20_000,
    });
  } catch (error) {
    if (ownData) rmSync(data, { recursive: true, force: true });
    throw error;
  }
  return {
    ...server,
    dataDir: data,
    async stop(signal) {
      await server.stop(signal);
      if (ownData) rmSync(data, { recursive: true, force: true });
    },
  };
}

/** Creates an account with `kelvari-backend user add` (the password through stdin, never argv). */
export function addUser(binary, dataDir, { email, password, uid, claims = {}, name }) {
  const args = ["user", "add", "--data", dataDir, "--email", email, "--password-stdin"];
  if (uid) args.push("--uid", uid);
  if (claims) args.push("--claims", JSON.stringify(claims));
  if (name) args.push("--name", name);
  return new Promise((resolve, reject) => {
    const child = spawn(binary, args, { stdio: ["pipe", "ignore", "pipe"] });
    let err = "";
    child.stderr.on("data", (c) => { err += c; });
    child.on("exit", (code) => (code === 0 ? resolve() : reject(new Error(`user add ${email} failed (${code}): ${err}`))));
    child.stdin.end(`${password}\n`);
  });
}

/** Runs a `kelvari-backend` administration command (user add, set-claims, …); resolves with its output. */
export async function backendCommand(binary, args, env = {}) {
  const { stdout, stderr } = await run(binary, args, { env: { ...process.env, ...env } });
  return stdout + stderr;
}

/** The discovery document of a running backend: project id, API key and bucket for the SDK config. */
export async function discovery(backend) {
  const res = await fetch(`http://${backend.host}:${backend.port}/backend.json`);
  if (!res.ok) throw new Error(`/backend.json answered ${res.status}`);
  return res.json();
}
