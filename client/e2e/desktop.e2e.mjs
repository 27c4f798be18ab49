// Sign-in in the real desktop window (build/kelvari with its embedded backend), then a
// restart of the program with the same data folder: the session is still there.
// Run inside a virtual display and a private session bus (CTest does this):
//   xvfb-run -a dbus-run-session -- node client/e2e/desktop.e2e.mjs
import { spawn } from "node:child_process";
import { createConnection } from "node:net";
import { createInterface } from "node:readline";
import { existsSync, openSync } from "node:fs";
import { mkdtemp, mkdir, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { BUILD_DIR, DEMO_PASSWORD, SCREENSHOT_DIR, demo } from "./harness.mjs";

const APP = join(BUILD_DIR, "kelvari");

async function waitFor(probe, what, timeoutMs = 30_000) {
  const deadline = Date.now() + timeoutMs;
  let last;
  while (Date.now() < deadline) {
    last = await probe().catch((error) => `error: ${error.message}`);
    if (last === true) return;
    await new Promise((r) => setTimeout(r, 150));
  }
  throw new Error(`timed out waiting for ${what} (last: ${JSON.stringify(last)})`);
}

/** One running desktop app, driven through its test-only control socket. */
class DesktopApp {
  constructor(workdir) {
    this.workdir = workdir;
    this.socketPath = join(workdir, `control-${Date.now()}.sock`);
  }

  async start() {
    const log = openSync(join(this.workdir, "app.log"), "a");
    this.process = spawn(APP, [], {
      env: {
        ...process.env,
        KELVARI_DATA_DIR: join(this.workdir, "data"),
        KELVARI_TEST_CONTROL: this.socketPath,
        KELVARI_DEMO_PASSWORD: DEMO_PASSWORD,
      },
      stdio: ["ignore", log, log],
    });
    await waitFor(async () => existsSync(this.socketPath) || this.process.exitCode !== null, "the control socket");
    assert.equal(this.process.exitCode, null, "kelvari exited early");
    this.socket = createConnection(this.socketPath);
    this.lines = createInterface({ input: this.socket })[Symbol.asyncIterator]();
    await new Promise((resolve, reject) => this.socket.once("connect", resolve).once("error", reject));
    return this;
  }

  async eval(script) {
    this.socket.write(`${JSON.stringify({ op: "eval", script })}\n`);
    const { value: line, done } = await this.lines.next();
    if (done) throw new Error("the app closed the control socket");
    const answer = JSON.parse(line);
    if (!answer.ok) throw new Error(answer.error ?? "eval failed");
    return answer.value;
  }

  async stop() {
    this.socket?.destroy();
    if (this.process && this.process.exitCode === null) {
      this.process.kill("SIGTERM");
      await new Promise((resolve) => {
        const force = setTimeout(() => this.process.kill("SIGKILL"), 10_000);
        this.process.once("exit", () => (clearTimeout(force), resolve()));
      });
    }
  }
}

const onPage = (app, path) => async () =>
  (await app.eval("return location.origin + ' ' + location.pathname + ' ' + document.readyState")) ===
  `kelvari://app ${path} complete`;
const sidebarShown = (app) => async () =>
  app.eval(`return !!document.querySelector('nav[aria-label="Navigation principale"] a[aria-current="page"]')`);

let workdir;
let app;

before(async () => {
  assert.ok(existsSync(APP), `${APP} is missing`);
  workdir = await mkdtemp(join(tmpdir(), "kelvari-desktop-e2e-"));
});
after(async () => {
  await app?.stop();
  if (workdir) await rm(workdir, { recursive: true, force: true });
});

describe("desktop window", () => {
  it("signs in, and after a restart of the program is still signed in", async () => {
    app = await new DesktopApp(workdir).start();
    // The start page leads a new user to the sign-in form.
    await waitFor(onPage(app, "/login"), "the sign-in page", 60_000);
    await waitFor(async () => app.eval("return !!document.getElementById('login-email')"), "the sign-in form");
    assert.equal(await app.eval("return document.documentElement.classList.contains('shell-app')"), true);
    await app.eval(`
      const set = (el, value) => {
        Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set.call(el, value);
        el.dispatchEvent(new Event("input", { bubbles: true }));
      };
      set(document.getElementById("login-email"), ${JSON.stringify(demo("employee"))});
      set(document.getElementById("login-password"), ${JSON.stringify(DEMO_PASSWORD)});
      document.querySelector("form button[type=submit]").click();
      return true;
    `);
    await waitFor(onPage(app, "/dashboard"), "the dashboard after sign-in");
    await waitFor(sidebarShown(app), "the sidebar");
    await app.stop();

    app = await new DesktopApp(workdir).start();
    await waitFor(onPage(app, "/dashboard"), "the dashboard after the restart", 60_000);
    await waitFor(sidebarShown(app), "the sidebar after the restart");
    // The window composites its fixed columns a moment after layout; let it settle for the picture.
    await new Promise((resolve) => setTimeout(resolve, 1500));
    await mkdir(SCREENSHOT_DIR, { recursive: true });
    await new Promise((resolve) => {
      const shot = spawn("import", ["-window", "root", join(SCREENSHOT_DIR, "desktop-dashboard.png")], { stdio: "ignore" });
      shot.once("exit", resolve).once("error", resolve);
    });
  });
});
