// Measures the sign-in page as a user meets it: the scripts it loads before the form is
// painted (their size once Brotli-compressed at the packer's quality) and the time from
// navigation start to that paint (Element Timing of the submit button). Each run uses a fresh
// browser context, so nothing comes from the cache.
import { readFileSync, readdirSync, writeFileSync } from "node:fs";
import { brotliCompressSync, constants } from "node:zlib";
import { join } from "node:path";
import { cpus, loadavg } from "node:os";
import { guardLoopback, launchChromium } from "#testkit/browser.mjs";
import { BUILD_DIR, startBackend } from "../../client/e2e/harness.mjs";
import { loadLoginForm, median, sorted } from "./loginPaint.mjs";

const runs = Number(process.argv[2] ?? 21);
const dist = join(BUILD_DIR, "client-dist");

const brotliKb = (file) =>
  brotliCompressSync(readFileSync(file), { params: { [constants.BROTLI_PARAM_QUALITY]: 11 } }).length / 1024;
const p90 = (xs) => sorted(xs)[Math.min(xs.length - 1, Math.floor(0.9 * xs.length))];
const round = (x) => Math.round(x * 10) / 10;

/** One cold load of /login: paint time and the scripts fetched before it. */
async function measureOnce(browser, url) {
  const context = await browser.newContext({ viewport: { width: 1280, height: 820 } });
  await guardLoopback(context);
  try {
    const page = await context.newPage();
    const { paint, resources } = await loadLoginForm(page, url);
    return { paint, scripts: resources.map((r) => r.path).filter((path) => path.endsWith(".js")) };
  } finally {
    await context.close();
  }
}

const backend = await startBackend();
const browser = await launchChromium();
const paints = [];
let scripts = [];
try {
  await measureOnce(browser, backend.url); // warm-up: server and browser processes
  for (let i = 0; i < runs; i++) {
    const result = await measureOnce(browser, backend.url);
    paints.push(result.paint);
    scripts = [...new Set([...scripts, ...result.scripts])];
  }
} finally {
  await browser.close();
  await backend.stop();
}

const sizes = scripts.map((path) => ({ name: path.replace(/^\/assets\//, "").replace(/-[A-Za-z0-9_-]{8}\.js$/, ".js"), kb: brotliKb(join(dist, path)) }));
const initialKb = sizes.reduce((n, s) => n + s.kb, 0);
const allKb = readdirSync(join(dist, "assets"))
  .filter((f) => f.endsWith(".js"))
  .reduce((n, f) => n + brotliKb(join(dist, "assets", f)), 0);
const figures = { runs, initialKb: round(initialKb), allKb: round(allKb), paintMedianMs: round(median(paints)), paintP90Ms: round(p90(paints)), sizes };
console.log(JSON.stringify(figures, null, 2));

const machine = `${cpus().length} × ${cpus()[0]?.model.trim() ?? "CPU"}, load average ${loadavg()[0].toFixed(1)} during the run`;
const section = `## Client

Sign-in page budget, from \`bench/client/run BUILD\`: headless Chromium against \`kelvari-backend serve\` on
loopback, a fresh browser context (empty cache) per run, ${runs} runs after one warm-up, ${machine}.

| figure | value | goal |
|---|---|---|
| initial JavaScript of /login (scripts fetched before the form is painted, Brotli q11) | ${figures.initialKb} KB | ≤ 250 KB |
| the same as a share of all the client's JavaScript (${figures.allKb} KB) | ${(initialKb / allKb).toFixed(2)} | — |
| navigation start → login form painted, median | ${figures.paintMedianMs} ms | — |
| navigation start → login form painted, p90 | ${figures.paintP90Ms} ms | — |

Scripts on /login: ${sizes.map((s) => `${s.name} ${s.kb.toFixed(1)} KB`).join(", ")}. Firestore, Functions,
Storage and every feature page are chunks of their own that load only with the signed-in pages.
`;

const readmePath = new URL("../README.md", import.meta.url);
const readme = readFileSync(readmePath, "utf8");
const start = readme.indexOf("## Client\n");
let updated;
if (start < 0) {
  updated = `${readme.trimEnd()}\n\n${section}`;
} else {
  const next = readme.indexOf("\n## ", start + 1);
  updated = readme.slice(0, start) + section + (next < 0 ? "" : `\n${readme.slice(next + 1)}`);
}
writeFileSync(readmePath, updated);
