// Debian's Chromium driven by playwright-core, and the guard that keeps a test's pages on this
// machine.
import { accessSync, constants } from "node:fs";
import { delimiter, join } from "node:path";
import { chromium } from "playwright-core";

/** The Chromium to drive: $CHROMIUM, else `chromium` (or `chromium-browser`) on the PATH. */
export function chromiumPath() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const dir of (process.env.PATH ?? "").split(delimiter).filter(Boolean)) {
    for (const name of ["chromium", "chromium-browser"]) {
      const candidate = join(dir, name);
      try {
        accessSync(candidate, constants.X_OK);
        return candidate;
      } catch {
        // not here; keep looking
      }
    }
  }
  throw new Error("no Chromium: set CHROMIUM or put chromium on the PATH (scripts/install-deps installs it)");
}

/** Quiet, reproducible runs: no GPU, no QUIC, no background traffic of the browser's own. */
export function chromiumArgs() {
  const args = ["--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
    "--disable-component-update", "--disable-sync"];
  // Chromium's sandbox cannot start as root (containers, CI); elsewhere it stays on.
  if (process.getuid?.() === 0) args.push("--no-sandbox");
  return args;
}

/** A headless Chromium with a fresh temporary profile (and `extraArgs`); callers open their own contexts. */
export function launchChromium(extraArgs = []) {
  return chromium.launch({ executablePath: chromiumPath(), headless: true, args: [...chromiumArgs(), ...extraArgs] });
}

const LOOPBACK_HOSTS = ["127\\.0\\.0\\.1", "localhost", "\\[::1\\]"];
const escapeRegExp = (text) => text.replace(/[.*+?^${}()|[\]\\/]/g, "\\$&");

/**
 * What leaves this machine: a URL that is not http(s) on a loopback host, not data: or blob:,
 * and not on one of `origins` ("scheme://host[:port]": the app's own, say). A regular expression, so that the browser
 * intercepts only those requests and the rest flows untouched.
 */
export function outsideRequest(origins = []) {
  const loopback = `https?://(?:${LOOPBACK_HOSTS.join("|")})(?::\\d+)?(?:[/?#]|$)`;
  const own = origins.map((origin) => `${escapeRegExp(origin.replace(/\/+$/, ""))}(?:[/?#]|$)`);
  return new RegExp(`^(?!${[loopback, "data:", "blob:", ...own].join("|")})`, "i");
}

/**
 * Aborts (and reports) every request of a page or browser context that would leave this machine
 * (the product website included). A route the test sets on the page itself comes first.
 */
export async function guardLoopback(pageOrContext, { origins = [] } = {}) {
  await pageOrContext.route(outsideRequest(origins), (route) => {
    console.error(`[blocked outside request] ${route.request().url()}`);
    return route.abort();
  });
}
