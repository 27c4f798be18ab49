// The website over a slow network: /login served by `kelvari-backend serve --web` to Chromium
// with its network emulation (CDP Network.emulateNetworkConditions: 200 KB/s down and up,
// 150 ms latency per request), timed from navigation start to the painted sign-in form
// (Element Timing of the submit button). Cold: a fresh browser context, empty cache. Warm:
// the same context loading /login again, as a returning visitor does (hashed files from the
// cache, the document revalidated).
import { readFileSync, writeFileSync } from "node:fs";
import { cpus, loadavg } from "node:os";
import { launchChromium } from "#testkit/browser.mjs";
import { startBackend } from "../../client/e2e/harness.mjs";
import { loadLoginForm, median } from "./loginPaint.mjs";

const runs = Number(process.argv[2] ?? 15);
const LINK = { latencyMs: 150, bytesPerSecond: 200_000 };
const GOAL = { coldMs: 1500, warmMs: 400 };

const round = (x) => Math.round(x);

// Routing requests through Playwright would turn the HTTP cache off, so the browser itself
// keeps every request on this machine.
const browser = await launchChromium(["--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1"]);

async function throttle(context, page) {
  const cdp = await context.newCDPSession(page);
  await cdp.send("Network.enable");
  await cdp.send("Network.emulateNetworkConditions", {
    offline: false,
    latency: LINK.latencyMs,
    downloadThroughput: LINK.bytesPerSecond,
    uploadThroughput: LINK.bytesPerSecond,
  });
}

/** Loads /login: the paint time of the form and what came over the link before it. */
async function loadLogin(page, url) {
  const { paint, resources, navigation } = await loadLoginForm(page, url);
  const all = navigation ? [navigation, ...resources] : resources;
  return {
    paint,
    bytes: all.reduce((n, r) => n + r.transferSize, 0),
    requests: all.length,
    fromCache: resources.filter((r) => r.transferSize === 0).length,
    documentBytes: navigation?.transferSize ?? 0,
  };
}

async function measureOnce(url) {
  const context = await browser.newContext({ viewport: { width: 1280, height: 820 } });
  try {
    const page = await context.newPage();
    await throttle(context, page);
    const cold = await loadLogin(page, url);
    await page.goto("about:blank");
    const warm = await loadLogin(page, url);
    return { cold, warm };
  } finally {
    await context.close();
  }
}

const backend = await startBackend();
const samples = [];
try {
  await measureOnce(backend.url); // warm-up: server and browser processes
  for (let i = 0; i < runs; i++) samples.push(await measureOnce(backend.url));
} finally {
  await browser.close();
  await backend.stop();
}

const pick = (kind, field) => samples.map((s) => s[kind][field]);
const figures = {
  runs,
  coldMs: round(median(pick("cold", "paint"))),
  warmMs: round(median(pick("warm", "paint"))),
  coldKb: Math.round(median(pick("cold", "bytes")) / 100) / 10,
  warmKb: Math.round(median(pick("warm", "bytes")) / 100) / 10,
  coldRequests: median(pick("cold", "requests")),
  warmFromCache: median(pick("warm", "fromCache")),
  warmDocumentBytes: median(pick("warm", "documentBytes")),
};
console.log(JSON.stringify(figures, null, 2));

const met = (value, goal) => (value <= goal ? "met" : "not met");
const machine = `${cpus().length} × ${cpus()[0]?.model.trim() ?? "CPU"}, load average ${loadavg()[0].toFixed(1)} during the run`;
const section = `## Website over a throttled link

\`bench/client/run BUILD\` (bench/client/throttled.mjs): \`kelvari-backend serve --web\` on loopback, Chromium's
network emulation at ${LINK.bytesPerSecond / 1000} KB/s with ${LINK.latencyMs} ms latency per request, navigation start →
sign-in form painted; ${runs} runs after one warm-up, ${machine}.

| measure | median | goal |
|---|---|---|
| cold cache (fresh browser context) | ${figures.coldMs} ms | ≤ ${GOAL.coldMs} ms: ${met(figures.coldMs, GOAL.coldMs)} |
| warm cache (the same context, /login again) | ${figures.warmMs} ms | ≤ ${GOAL.warmMs} ms: ${met(figures.warmMs, GOAL.warmMs)} |
| bytes over the link before the paint, cold / warm | ${figures.coldKb} KB / ${figures.warmKb} KB | |
| requests before the paint, cold; of them from the cache when warm | ${figures.coldRequests}; ${figures.warmFromCache} | |

Cold, the document, its style sheet and scripts come Brotli-compressed and the fonts only
after the first paint (the text shows in a fallback face until then); warm, the
hashed files come from the cache without a request and the document is revalidated (a 304 of
${figures.warmDocumentBytes} bytes); the backend settings (\`/backend.json\`, never cached) are asked for by the
document itself, alongside the scripts.
`;

const readmePath = new URL("../README.md", import.meta.url);
const readme = readFileSync(readmePath, "utf8");
const start = readme.indexOf("## Website over a throttled link\n");
let updated;
if (start < 0) {
  const client = readme.indexOf("## Client\n");
  const next = client < 0 ? -1 : readme.indexOf("\n## ", client + 1);
  updated = next < 0 ? `${readme.trimEnd()}\n\n${section}` : `${readme.slice(0, next + 1)}${section}\n${readme.slice(next + 1)}`;
} else {
  const next = readme.indexOf("\n## ", start + 1);
  updated = readme.slice(0, start) + section + (next < 0 ? "" : `\n${readme.slice(next + 1)}`);
}
writeFileSync(readmePath, updated);
