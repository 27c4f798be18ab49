// Drives the real firebase web SDK in headless Chromium against the Firestore wire layer:
// writes, reads, live queries across two clients (with write → snapshot latency), transactions
// under contention, refusals and in-band errors. Usage:
//   node sdk_smoke.mjs --server <firestore_smoke_server> [--long-polling] [--bundle-dir DIR]
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { rolldown } from 'rolldown';
import { launchChromium } from '#testkit/browser.mjs';
import { startServerProcess } from '#testkit/server_process.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const repoRoot = path.resolve(here, '../../..');
const args = process.argv.slice(2);
const arg = (name) => { const i = args.indexOf(name); return i >= 0 ? args[i + 1] : undefined; };
const longPolling = args.includes('--long-polling');
const serverBinary = arg('--server');
if (!serverBinary) throw new Error('--server is required');
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'kelvari-fs-smoke-'));
const bundleDir = arg('--bundle-dir') ?? work;

async function bundle() {
  const target = path.join(bundleDir, 'smoke-page.js');
  if (fs.existsSync(target)) return target;
  fs.mkdirSync(bundleDir, { recursive: true });
  const b = await rolldown({
    input: path.join(here, 'smoke_page.js'), cwd: repoRoot, platform: 'browser',
    resolve: { conditionNames: ['browser', 'import', 'default'] }, logLevel: 'warn',
  });
  const temp = `${target}.${process.pid}.tmp`;
  await b.write({ file: temp, format: 'esm' });
  await b.close();
  fs.renameSync(temp, target);
  return target;
}

// The smoke server runs until its standard input closes.
function startServer() {
  return startServerProcess(serverBinary, [path.join(work, 'data'), 'demo-kv'], { stdin: 'pipe', timeoutMs: 10000 });
}

async function startPageServer(bundlePath) {
  const html = '<!doctype html><meta charset="utf-8"><script type="module" src="/smoke-page.js"></script>';
  const server = http.createServer((req, res) => {
    if (req.url.startsWith('/smoke-page.js')) {
      res.writeHead(200, { 'Content-Type': 'text/javascript' });
      fs.createReadStream(bundlePath).pipe(res);
    } else {
      res.writeHead(200, { 'Content-Type': 'text/html' }).end(html);
    }
  });
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  return { server, url: `http://127.0.0.1:${server.address().port}/` };
}

// Runs in the page: every scenario, returning what the app would see.
async function scenarios({ port, longPolling }) {
  const { app, firestore: F } = window.fb;
  const run = `${Date.now().toString(36)}${Math.random().toString(36).slice(2, 6)}`;
  const client = (name) => {
    const a = app.initializeApp({ apiKey: 'fake-api-key', projectId: 'demo-kv', appId: '1:1:web:smoke' }, name);
    const db = F.initializeFirestore(a, { experimentalForceLongPolling: longPolling });
    F.connectFirestoreEmulator(db, '127.0.0.1', port);
    return db;
  };
  const a = client('a');
  const b = client('b');
  const results = {};
  const step = (name) => { window.smokeStep = name; };
  const col = `sandbox/${run}/rooms`;

  step('// Write and read back');
  // Write and read back, non-ASCII included.
  await F.setDoc(F.doc(a, col, 'r1'), { title: 'Café 😀 中', n: 1, at: F.serverTimestamp() });
  const got = await F.getDoc(F.doc(b, col, 'r1'));
  results.roundTrip = { exists: got.exists(), title: got.get('title'), n: got.get('n'),
    atIsTimestamp: got.get('at') instanceof F.Timestamp, fromCache: got.metadata.fromCache };
  results.missing = (await F.getDoc(F.doc(b, col, 'nope'))).exists();

  step('// A live limited query');
  // A live limited query on client b; client a writes; b's snapshots follow.
  const q = F.query(F.collection(b, col), F.where('n', '>=', 1), F.orderBy('n'), F.limit(3));
  const seen = [];
  let waiters = [];
  const unsub = F.onSnapshot(q, (s) => {
    if (s.metadata.hasPendingWrites) return;
    seen.push({ at: performance.now(), ids: s.docs.map((d) => d.id) });
    window.smokeSeen = seen[seen.length - 1].ids.join();
    const pending = waiters;
    waiters = [];
    pending.forEach((w) => w());
  });
  const nextSnapshot = (pred) => new Promise((resolve) => {
    const check = () => {
      const last = seen[seen.length - 1];
      if (last && pred(last.ids)) resolve(last); else waiters.push(check);
    };
    check();
  });
  await nextSnapshot((ids) => ids.join() === 'r1');
  const latencies = [];
  for (let i = 0; i < 20; i++) {
    const id = `l${String(i).padStart(2, '0')}`;
    const t0 = performance.now();
    const wrote = F.setDoc(F.doc(a, col, id), { n: 0.5 });  // outside the filter: enters nothing
    await wrote;
    const t1 = performance.now();
    F.setDoc(F.doc(a, col, 'r1'), { title: 'x', n: 1, i });
    const snap = await nextSnapshot(() => seen.length > 0 && seen[seen.length - 1].at > t1);
    latencies.push(snap.at - t1);
    void t0;
  }
  latencies.sort((x, y) => x - y);
  step('window');
  results.latencyMs = { p50: latencies[10], p99: latencies[19] };
  await F.setDoc(F.doc(a, col, 'r2'), { n: 2 });
  await F.setDoc(F.doc(a, col, 'r3'), { n: 3 });
  await F.setDoc(F.doc(a, col, 'r0'), { n: 1.5 });
  results.windowAfterInserts = (await nextSnapshot((ids) => ids.join() === 'r1,r0,r2')).ids;
  step('window after delete');
  await F.deleteDoc(F.doc(a, col, 'r0'));
  results.windowAfterDelete = (await nextSnapshot((ids) => ids.join() === 'r1,r2,r3')).ids;
  unsub();

  step('// Transactions under contention');
  // Transactions under contention: every increment lands exactly once.
  const counter = F.doc(a, col, 'counter');
  await F.setDoc(counter, { n: 0 });
  await Promise.all([a, b, a, b].map((db) => F.runTransaction(db, async (tx) => {
    const ref = F.doc(db, col, 'counter');
    const s = await tx.get(ref);
    tx.update(ref, { n: s.get('n') + 1 });
  })));
  results.counter = (await F.getDoc(F.doc(b, col, 'counter'))).get('n');

  step('// A failing batch');
  // A failing batch followed by a succeeding one: the second applies exactly once.
  const fail = F.updateDoc(F.doc(a, col, 'ghost'), { n: 1 }).then(() => 'ok', (e) => e.code);
  const inc = F.updateDoc(counter, { n: F.increment(1) });
  results.updateMissing = await fail;
  await inc;
  results.counterAfterIncrement = (await F.getDoc(F.doc(b, col, 'counter'))).get('n');

  step('// Refusals.');
  // Refusals.
  results.deniedWrite = await F.setDoc(F.doc(a, 'locked', 'x'), { n: 1 }).then(() => 'ok', (e) => e.code);
  results.count = (await F.getCountFromServer(F.collection(b, col))).data().count;
  const docs = await F.getDocs(F.query(F.collection(b, col), F.where('n', 'in', [2, 3]), F.orderBy('n', 'desc')));
  results.inQuery = docs.docs.map((d) => d.id);
  return results;
}

const expected = (r) => [
  ['round trip', r.roundTrip.exists && r.roundTrip.title === 'Café 😀 中' && r.roundTrip.n === 1 && r.roundTrip.atIsTimestamp && !r.roundTrip.fromCache],
  ['missing document', r.missing === false],
  ['window after inserts', r.windowAfterInserts.join() === 'r1,r0,r2'],
  ['window after delete', r.windowAfterDelete.join() === 'r1,r2,r3'],
  ['transactions', r.counter === 4],
  ['update of a missing document', r.updateMissing === 'not-found'],
  ['write after a failed batch', r.counterAfterIncrement === 5],
  ['refused write', r.deniedWrite === 'permission-denied'],
  ['count', r.count === 24],
  ['in query', r.inQuery.join() === 'r3,r2'],
];

let server;
let browser;
let pageServer;
let failed = 0;
try {
  const bundlePath = await bundle();
  server = await startServer();
  pageServer = await startPageServer(bundlePath);
  browser = await launchChromium();
  const page = await browser.newPage();
  page.on('pageerror', (e) => console.error(`[page error] ${e.message}`));
  if (process.env.SMOKE_CONSOLE) page.on('console', (m) => console.error(`[console] ${m.text()}`));
  await page.goto(pageServer.url);
  await page.waitForFunction(() => window.fbReady === true);
  const results = await Promise.race([
    page.evaluate(scenarios, { port: server.port, longPolling }),
    new Promise((_, reject) => setTimeout(async () => {
      const at = await page.evaluate(() => `${window.smokeStep} (last snapshot: ${window.smokeSeen})`).catch(() => '?');
      reject(new Error(`scenarios timed out at: ${at}`));
    }, 60000)),
  ]);
  console.log(JSON.stringify(results));
  for (const [name, ok] of expected(results)) {
    console.log(`${ok ? 'ok  ' : 'FAIL'} ${name}`);
    if (!ok) failed++;
  }
  console.log(`latency write→other client's snapshot (${longPolling ? 'long polling' : 'streaming'}): p50 ${results.latencyMs.p50.toFixed(2)} ms, p99 ${results.latencyMs.p99.toFixed(2)} ms`);
} catch (e) {
  console.error(e);
  if (server) console.error(server.log());
  failed++;
} finally {
  await browser?.close();
  pageServer?.server.close();
  if (server) { server.child.stdin.end(); await server.stop(); }
  fs.rmSync(path.join(work, 'data'), { recursive: true, force: true });
}
console.log(`${10 - failed} passed, ${failed} failed`);
process.exit(failed ? 1 : 0);
