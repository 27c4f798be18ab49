// The real desktop program (build/kelvari with its embedded backend), driven through its
// test-only control socket. Run inside a virtual display and a private session bus.
import { spawn } from "node:child_process";
import { createConnection } from "node:net";
import { createInterface } from "node:readline";
import { existsSync, openSync } from "node:fs";
import { join } from "node:path";
import { BUILD_DIR, DEMO_PASSWORD } from "./harness.mjs";

export const APP = join(BUILD_DIR, "kelvari");

export async function waitFor(probe, what, timeoutMs = 30_000) {
  const deadline = Date.now() + timeoutMs;
  let last;
  while (Date.now() < deadline) {
    last = await probe().catch((error) => `error: ${error.message}`);
    if (last === true) return;
    await new Promise((r) => setTimeout(r, 150));
  }
  throw new Error(`timed out waiting for ${what} (last: ${JSON.stringify(last)})`);
}

export class DesktopApp {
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
    if (this.process.exitCode !== null) throw new Error("kelvari exited early");
    this.socket = createConnection(this.socketPath);
    this.lines = createInterface({ input: this.socket })[Symbol.asyncIterator]();
    await new Promise((resolve, reject) => this.socket.once("connect", resolve).once("error", reject));
    return this;
  }

  /** Runs the body of an async function in the page and returns its value. */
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

/** Signs in through the form of the page on "/login". */
export async function signInInWindow(app, email) {
  await app.eval(`
    const set = (el, value) => {
      Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set.call(el, value);
      el.dispatchEvent(new Event("input", { bubbles: true }));
    };
    set(document.getElementById("login-email"), ${JSON.stringify(email)});
    set(document.getElementById("login-password"), ${JSON.stringify(DEMO_PASSWORD)});
    document.querySelector("form button[type=submit]").click();
    return true;
  `);
}
