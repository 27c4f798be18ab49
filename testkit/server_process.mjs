// A child process that serves on a port and says so: it prints "listening on http://HOST:PORT"
// once it answers (kelvari-backend serve, the Firestore smoke server).
import { spawn } from "node:child_process";

const LISTENING = /listening on http:\/\/([0-9.]+):(\d+)/;

/**
 * Starts `command args…` and resolves with its address once it printed its "listening on" line
 * (on stdout or stderr) within `timeoutMs`; rejects with what it printed if it exits first.
 * `stdin: "pipe"` keeps a pipe open for servers that run until their standard input closes.
 */
export async function startServerProcess(command, args, { env = {}, timeoutMs = 20_000, stdin = "ignore" } = {}) {
  const child = spawn(command, args, { env: { ...process.env, ...env }, stdio: [stdin, "pipe", "pipe"] });
  const exited = new Promise((resolve) => child.once("exit", resolve));
  let output = "";
  let timer;
  const listening = new Promise((resolve, reject) => {
    const scan = (chunk) => {
      output += chunk;
      const match = LISTENING.exec(output);
      if (match) resolve({ host: match[1], port: Number(match[2]) });
    };
    child.stdout.setEncoding("utf8").on("data", scan);
    child.stderr.setEncoding("utf8").on("data", scan);
    child.once("error", reject);
    child.once("exit", (code, signal) =>
      reject(new Error(`${command} exited (${code ?? signal}) before listening:\n${output}`)));
    timer = setTimeout(
      () => reject(new Error(`${command} did not print its address within ${timeoutMs / 1000} s:\n${output}`)),
      timeoutMs);
  });
  let address;
  try {
    address = await listening;
  } catch (error) {
    if (child.exitCode === null && child.signalCode === null) child.kill("SIGKILL");
    throw error;
  } finally {
    clearTimeout(timer);
  }
  return {
    ...address,
    url: `http://${address.host}:${address.port}`,
    child,
    log: () => output,
    /** Ends the process with `signal` (SIGKILL after 5 s) and resolves once it has exited. */
    async stop(signal = "SIGTERM") {
      if (child.exitCode !== null || child.signalCode !== null) return;
      child.kill(signal);
      const force = setTimeout(() => child.kill("SIGKILL"), 5000);
      await exited;
      clearTimeout(force);
    },
  };
}
