// The real desktop program (build/kelvari with its embedded backend), driven through its
// test-only control socket (KELVARI_TEST_CONTROL): one JSON request per line, one JSON answer
// per line. Run inside a virtual display and a private session bus. The Python twin for the
// window tests is desktop_app.py beside this file.
import { spawn } from "node:child_process";
import { existsSync, openSync } from "node:fs";
import { createConnection } from "node:net";
import { join } from "node:path";
import { createInterface } from "node:readline";
import { waitFor } from "./wait.mjs";

let started = 0;

export class DesktopApp {
  /** `workdir` holds the data folder, the control socket and app.log; `env` is added to ours. */
  constructor({ binary, workdir, env = {} }) {
    this.binary = binary;
    this.workdir = workdir;
    this.env = env;
    // A new socket name per start: a restart in the same folder never finds the last one's.
    this.socketPath = join(workdir, `control-${process.pid}-${++started}.sock`);
    this.logPath = join(workdir, "app.log");
  }

  /** Starts the program and connects once its window (and so the socket) is up. */
  async start(timeoutMs = 30_000) {
    const log = openSync(this.logPath, "a");
    this.process = spawn(this.binary, [], {
      env: { ...process.env, KELVARI_DATA_DIR: join(this.workdir, "data"), KELVARI_TEST_CONTROL: this.socketPath, ...this.env },
      stdio: ["ignore", log, log],
    });
    await waitFor(async () => existsSync(this.socketPath) || this.process.exitCode !== null, "the control socket", timeoutMs);
    if (this.process.exitCode !== null) throw new Error(`${this.binary} exited early (${this.process.exitCode})`);
    this.socket = createConnection(this.socketPath);
    this.lines = createInterface({ input: this.socket })[Symbol.asyncIterator]();
    await new Promise((resolve, reject) => this.socket.once("connect", resolve).once("error", reject));
    return this;
  }

  /** Sends one request ({op: "state"} or {op: "eval", script}) and returns the answer. */
  async request(message) {
    this.socket.write(`${JSON.stringify(message)}\n`);
    const { value: line, done } = await this.lines.next();
    if (done) throw new Error("the app closed the control socket");
    return JSON.parse(line);
  }

  /** The window's state: title, size, zoom, the pages loaded so far. */
  async state() {
    const answer = await this.request({ op: "state" });
    if (!answer.ok) throw new Error(answer.error ?? "state failed");
    return answer;
  }

  /** Runs the body of an async function in the page and returns its value. */
  async eval(script) {
    const answer = await this.request({ op: "eval", script });
    if (!answer.ok) throw new Error(answer.error ?? "eval failed");
    return answer.value;
  }

  /** A second launch, `kelvari <args>` (an app link, say): it hands them to this running instance and ends. */
  async launchAgain(...args) {
    const second = spawn(this.binary, args, {
      env: { ...process.env, KELVARI_DATA_DIR: join(this.workdir, "data"), ...this.env },
      stdio: "ignore",
    });
    const code = await new Promise((resolve, reject) => second.once("exit", resolve).once("error", reject));
    if (code !== 0) throw new Error(`${this.binary} ${args.join(" ").slice(0, 80)} exited with ${code}`);
  }

  /** Ends the program (SIGTERM, SIGKILL after 10 s) and resolves once it has exited. */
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
