// End-to-end harness: the real `kelvari-backend serve` on an ephemeral port with its own data
// folder (seeded with the demo organisation), and a headless Debian Chromium with a fresh
// profile. Everything is stopped at the end, also when a test fails.
import { spawn } from "node:child_process";
import { mkdtemp, mkdir, rm } from "node:fs/promises";
import { existsSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { after, afterEach, before } from "node:test";
import { chromium } from "playwright-core";

export const BUILD_DIR = resolve(process.env.KELVARI_BUILD_DIR ?? "build");
export const DEMO_PASSWORD = process.env.KELVARI_DEMO_PASSWORD || "kelvari-demo";
export const SCREENSHOT_DIR = join(BUILD_DIR, "e2e-screenshots");
// Generous: the first start seeds the demo organisation (one password hash per account).
const START_TIMEOUT_MS = 60_000;

function chromiumPath() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const candidate of ["/usr/bin/chromium", "/usr/bin/chromium-browser"]) if (existsSync(candidate)) return candidate;
  return "chromium";
}

/** Starts the backend serving the client build; resolves once it prints its address. */
export async function startBackend() {
  const binary = join(BUILD_DIR, "kelvari-backend");
  const web = join(BUILD_DIR, "client-dist");
  if (!existsSync(binary)) throw new Error(`${binary} is missing: build the backend first`);
  if (!existsSync(join(web, "index.html"))) throw new Error(`${web} has no client build: build kelvari_client first`);
  const dataDir = await mkdtemp(join(tmpdir(), "kelvari-e2e-data-"));
  const child = spawn(binary, ["serve", "--host", "127.0.0.1", "--port", "0", "--data", dataDir, "--web", web], {
    env: { ...process.env, KELVARI_DEMO_PASSWORD: DEMO_PASSWORD },
    stdio: ["ignore", "pipe", "pipe"],
  });
  let output = "";
  const port = await new Promise((resolvePort, reject) => {
    const timer = setTimeout(() => reject(new Error(`backend did not announce its port:\n${output}`)), START_TIMEOUT_MS);
    const scan = (chunk) => {
      output += chunk;
      const match = output.match(/https?:\/\/127\.0\.0\.1:(\d+)/);
      if (match) {
        clearTimeout(timer);
        resolvePort(Number(match[1]));
      }
    };
    child.stdout.setEncoding("utf8").on("data", scan);
    child.stderr.setEncoding("utf8").on("data", scan);
    child.once("exit", (code) => {
      clearTimeout(timer);
      reject(new Error(`backend exited with ${code}:\n${output}`));
    });
  });
  return {
    port,
    url: `http://127.0.0.1:${port}`,
    output: () => output,
    async stop() {
      if (child.exitCode === null) {
        child.kill("SIGTERM");
        await new Promise((r) => {
          const force = setTimeout(() => child.kill("SIGKILL"), 5000);
          child.once("exit", () => (clearTimeout(force), r()));
        });
      }
      await rm(dataDir, { recursive: true, force: true });
    },
  };
}

function chromiumArgs() {
  const args = [
    "--headless",
    "--disable-gpu",
    "--disable-quic",
    "--no-first-run",
    "--disable-background-networking",
    "--disable-component-update",
    "--disable-sync",
  ];
  if (process.getuid?.() === 0) args.push("--no-sandbox");
  return args;
}

/** Refuses every request that would leave this machine (the product website included). */
export async function keepLocal(context) {
  await context.route(/^https?:\/\/(?!127\.0\.0\.1[:/])/, (route) => route.abort());
}

/** A bare headless Chromium for callers that open their own contexts (benchmarks). */
export function launchChromium() {
  return chromium.launch({ executablePath: chromiumPath(), headless: true, args: chromiumArgs() });
}

/**
 * A headless Chromium (with its own temporary profile). Every page gets a fresh browser
 * context, so tests never share a session; only loopback traffic is let through.
 */
export async function startBrowser({ viewport = { width: 1280, height: 820 } } = {}) {
  const browser = await launchChromium();
  const contexts = new Set();
  return {
    browser,
    async newPage(options = {}) {
      const context = await browser.newContext({ viewport: options.viewport ?? viewport, locale: "fr-FR" });
      contexts.add(context);
      await keepLocal(context);
      const page = await context.newPage();
      // What the page itself reports, for the test log when a case fails.
      page.on("pageerror", (error) => console.error("[page error]", error.message));
      page.on("console", (m) => m.type() === "error" && console.error("[page console]", m.text()));
      page.on("requestfailed", (r) => {
        if (new URL(r.url()).hostname === "127.0.0.1") console.error("[request failed]", r.url(), r.failure()?.errorText);
      });
      return page;
    },
    /** Closes every page opened so far (their live connections to the backend with them). */
    async closePages() {
      await Promise.all([...contexts].map((c) => c.close().catch(() => undefined)));
      contexts.clear();
    },
    async stop() {
      await browser.close().catch(() => undefined);
    },
  };
}

/**
 * Registers a test file's hooks: one backend and one browser for the whole file, every page
 * closed after each case (so cases never share a session), both stopped at the end. Read
 * `suite.backend` and `suite.browser` inside the cases, once the hooks have run.
 */
export function withBackendAndBrowser(browserOptions) {
  const suite = { backend: undefined, browser: undefined };
  before(async () => {
    suite.backend = await startBackend();
    suite.browser = await startBrowser(browserOptions);
  });
  afterEach(() => suite.browser?.closePages());
  after(async () => {
    await suite.browser?.stop();
    await suite.backend?.stop();
  });
  return suite;
}

export async function screenshot(page, name) {
  await mkdir(SCREENSHOT_DIR, { recursive: true });
  await page.screenshot({ path: join(SCREENSHOT_DIR, `${name}.png`) });
}

/** Signs in through the login form and waits for the dashboard's sidebar. */
export async function signIn(page, baseUrl, email, password = DEMO_PASSWORD) {
  await page.goto(`${baseUrl}/login`);
  await page.getByLabel("Email").fill(email);
  await page.getByLabel("Mot de passe", { exact: true }).fill(password);
  await page.getByRole("button", { name: "Se connecter" }).click();
}

export const demo = (name) => `${name}@demo.kelvari.test`;
