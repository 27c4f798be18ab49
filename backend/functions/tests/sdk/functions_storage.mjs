// Callable functions and storage through the real firebase@12.19.0 web SDK in headless Chromium,
// against `kelvari-backend serve` on an ephemeral port, the page served from another port.
// Usage: node functions_storage.mjs --backend build/kelvari-backend
import { spawn, execFileSync } from 'node:child_process';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

const here = path.dirname(fileURLToPath(import.meta.url));
const repoRoot = path.resolve(here, '../../../..');
const args = process.argv.slice(2);
const backend = path.resolve(args[args.indexOf('--backend') + 1]);
const password = 'sdk-test-password';

const cleanups = [];
async function cleanup() {
  while (cleanups.length) {
    try { await cleanups.pop()(); } catch { /* keep stopping the rest */ }
  }
}

function findChromium() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const p of ['/usr/bin/chromium', '/usr/bin/chromium-browser']) if (fs.existsSync(p)) return p;
  throw new Error('chromium not found (set CHROMIUM)');
}

async function startBackend(dataDir) {
  for (const [uid, email, claims] of [['u-lea', 'lea@o1.test', '{"orgId":"o1"}'], ['u-paul', 'paul@o1.test', '{"orgId":"o1"}']]) {
    execFileSync(backend, ['user', 'add', '--email', email, '--password-stdin', '--uid', uid, '--claims', claims, '--data', dataDir],
      { input: password + '\n', stdio: ['pipe', 'ignore', 'inherit'] });
  }
  const child = spawn(backend, ['serve', '--host', '127.0.0.1', '--port', '0', '--data', dataDir, '--no-seed'],
    { env: { ...process.env, KELVARI_TEST_SANDBOX: '1' }, stdio: ['ignore', 'pipe', 'pipe'] });
  const exited = new Promise((resolve) => child.once('exit', resolve));
  cleanups.push(async () => { child.kill('SIGTERM'); await exited; });
  let output = '';
  return await new Promise((resolve, reject) => {
    const onData = (chunk) => {
      output += chunk;
      const m = /listening on http:\/\/127\.0\.0\.1:(\d+)/.exec(output);
      if (m) resolve(Number(m[1]));
    };
    child.stdout.on('data', onData);
    child.stderr.on('data', onData);
    child.once('exit', (code) => reject(new Error(`backend exited (${code}):\n${output}`)));
    setTimeout(() => reject(new Error(`backend did not start:\n${output}`)), 20000);
  });
}

async function startPageServer() {
  const sdkDir = path.join(repoRoot, 'node_modules', 'firebase');
  const server = http.createServer((req, res) => {
    const url = new URL(req.url, 'http://x');
    let file = null;
    if (url.pathname === '/' || url.pathname === '/index.html') file = path.join(here, 'page.html');
    const m = /^\/fb\/(firebase-(app|auth|functions|storage)\.js)$/.exec(url.pathname);
    if (m) file = path.join(sdkDir, m[1]);
    if (!file) { res.writeHead(404); res.end(); return; }
    res.writeHead(200, { 'Content-Type': file.endsWith('.html') ? 'text/html' : 'text/javascript' });
    fs.createReadStream(file).pipe(res);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  cleanups.push(() => new Promise((resolve) => server.close(resolve)));
  return server.address().port;
}

async function main() {
  const dataDir = fs.mkdtempSync(path.join(os.tmpdir(), 'kelvari-fn-sdk-'));
  cleanups.push(() => fs.rmSync(dataDir, { recursive: true, force: true }));
  const port = await startBackend(dataDir);
  const pagePort = await startPageServer();
  const userDataDir = fs.mkdtempSync(path.join(os.tmpdir(), 'kelvari-fn-chromium-'));
  cleanups.push(() => fs.rmSync(userDataDir, { recursive: true, force: true }));
  const browserArgs = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync'];
  if (process.getuid?.() === 0) browserArgs.push('--no-sandbox');
  const context = await chromium.launchPersistentContext(userDataDir, { executablePath: findChromium(), headless: true, args: browserArgs });
  cleanups.push(() => context.close());
  const page = context.pages()[0] ?? await context.newPage();
  page.on('pageerror', (e) => console.error('[page error]', e.message));
  // Traffic stays on loopback: anything else is a fault of the page or the SDK setup.
  await page.route('**/*', (route) => {
    const u = new URL(route.request().url());
    if (u.hostname === '127.0.0.1' || u.protocol === 'data:' || u.protocol === 'blob:') return route.continue();
    console.error('[blocked outside request]', u.href);
    return route.abort();
  });
  await page.goto(`http://127.0.0.1:${pagePort}/`);
  await page.waitForFunction(() => window.kvReady === true);

  const results = await page.evaluate(async ({ port, password }) => {
    const { app, auth, functions, storage } = window.kv;
    const fbApp = app.initializeApp({ apiKey: 'kelvari-local-api-key', projectId: 'kelvari-local', storageBucket: 'kelvari-local.appspot.com', appId: 'sdk-test' });
    const a = auth.initializeAuth(fbApp, { persistence: auth.inMemoryPersistence });
    auth.connectAuthEmulator(a, `http://127.0.0.1:${port}`, { disableWarnings: true });
    const f = functions.getFunctions(fbApp, 'europe-west1');
    functions.connectFunctionsEmulator(f, '127.0.0.1', port);
    const s = storage.getStorage(fbApp);
    storage.connectStorageEmulator(s, '127.0.0.1', port);
    const call = (name, data) => functions.httpsCallable(f, name)(data);
    const failure = async (p) => { try { await p; return { ok: true }; } catch (e) { return { code: e.code, message: e.message, details: e.details }; } };
    const out = {};

    // Callables without sign-in.
    out.echo = (await call('kelvariTestEcho', { a: 1, d: new Date(0), u: undefined, arr: [1, 2] })).data;
    out.notFound = await failure(call('noSuchFunction', {}));
    out.int64 = (await call('kelvariTestInt64', { n: 5 })).data;
    const statuses = ['CANCELLED', 'UNKNOWN', 'INVALID_ARGUMENT', 'DEADLINE_EXCEEDED', 'NOT_FOUND', 'ALREADY_EXISTS',
      'PERMISSION_DENIED', 'UNAUTHENTICATED', 'RESOURCE_EXHAUSTED', 'FAILED_PRECONDITION', 'ABORTED', 'OUT_OF_RANGE',
      'UNIMPLEMENTED', 'INTERNAL', 'UNAVAILABLE', 'DATA_LOSS'];
    out.errors = {};
    for (const status of statuses) out.errors[status] = await failure(call('kelvariTestFail', { status, message: 'nope', details: { why: status } }));
    out.resetUnknown = await failure(call('sendPasswordReset', { email: 'personne@o1.test' }));
    out.resetKnown = await failure(call('sendPasswordReset', { email: 'lea@o1.test' }));
    out.deleteSignedOut = await failure(call('deleteMyAccount', {}));

    // Signed in.
    await auth.signInWithEmailAndPassword(a, 'lea@o1.test', password);
    out.echoSignedIn = (await call('kelvariTestEcho', {})).data;

    // 1x1 PNG.
    const png = Uint8Array.from(atob('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg=='), (c) => c.charCodeAt(0));
    const avatar = storage.ref(s, 'orgs/o1/users/u-lea/avatar/avatar_1.png');
    const up = await storage.uploadBytes(avatar, png, { contentType: 'image/png', cacheControl: 'public, max-age=31536000', customMetadata: { k: 'v' } });
    out.multipart = { contentType: up.metadata.contentType, cacheControl: up.metadata.cacheControl, size: up.metadata.size, custom: up.metadata.customMetadata, fullPath: up.metadata.fullPath };
    const url = await storage.getDownloadURL(avatar);
    out.downloadUrl = url;
    out.img = await new Promise((resolve) => {
      const img = new Image();
      img.onload = () => resolve({ loaded: true, width: img.naturalWidth });
      img.onerror = () => resolve({ loaded: false });
      img.src = url;
    });

    const big = new Uint8Array(600 * 1024);
    for (let i = 0; i < big.length; i++) big[i] = i % 251;
    const progress = [];
    const task = storage.uploadBytesResumable(storage.ref(s, 'orgs/o1/users/u-lea/avatar/big.bin'), big, { contentType: 'application/octet-stream' });
    await new Promise((resolve, reject) => task.on('state_changed', (snap) => progress.push(snap.bytesTransferred), reject, resolve));
    out.resumable = { progress, size: task.snapshot.metadata.size, total: task.snapshot.totalBytes };
    const back = new Uint8Array(await storage.getBytes(storage.ref(s, 'orgs/o1/users/u-lea/avatar/big.bin')));
    out.resumableIntact = back.length === big.length && back.every((v, i) => v === big[i]);

    out.otherFolder = await failure(storage.uploadBytes(storage.ref(s, 'orgs/o1/users/u-paul/avatar/avatar_1.png'), png, { contentType: 'image/png' }));
    out.missing = await failure(storage.getDownloadURL(storage.ref(s, 'orgs/o1/users/u-lea/avatar/none.png')));

    out.deleted = await failure(call('deleteMyAccount', {}));
    await auth.signOut(a);
    out.signInAfterDelete = await failure(auth.signInWithEmailAndPassword(a, 'lea@o1.test', password));
    return out;
  }, { port, password });

  const checks = [];
  const check = (name, fn) => { try { fn(); checks.push(['ok', name]); } catch (e) { checks.push(['FAIL', name, e.message]); } };

  check('echo without sign-in', () => {
    assert.deepEqual(results.echo.data, { a: 1, d: '1970-01-01T00:00:00.000Z', u: null, arr: [1, 2] });
    assert.equal(results.echo.caller, null);
  });
  check('unknown function', () => assert.equal(results.notFound.code, 'functions/not-found'));
  check('Int64 values', () => {
    assert.equal(results.int64.small, 42);
    assert.equal(results.int64.negative, -7);
    assert.equal(results.int64.big, 2 ** 60);
    assert.deepEqual(results.int64.echo, { n: 5 });
  });
  for (const [status, r] of Object.entries(results.errors)) {
    check(`error ${status}`, () => {
      assert.equal(r.code, 'functions/' + status.toLowerCase().replaceAll('_', '-'));
      assert.match(r.message, /^nope/);
      assert.deepEqual(r.details, { why: status });
    });
  }
  check('password reset answers alike', () => {
    assert.deepEqual(results.resetUnknown, { ok: true });
    assert.deepEqual(results.resetKnown, { ok: true });
  });
  check('deleteMyAccount needs sign-in', () => assert.equal(results.deleteSignedOut.code, 'functions/unauthenticated'));
  check('caller from the ID token', () => assert.deepEqual(results.echoSignedIn.caller, { uid: 'u-lea', orgId: 'o1' }));
  check('multipart upload keeps metadata', () => {
    assert.deepEqual(results.multipart, { contentType: 'image/png', cacheControl: 'public, max-age=31536000', size: 70,
      custom: { k: 'v' }, fullPath: 'orgs/o1/users/u-lea/avatar/avatar_1.png' });
  });
  check('download URL loads in an <img> without sign-in', () => {
    assert.match(results.downloadUrl, new RegExp(`^http://127\\.0\\.0\\.1:${port}/v0/b/kelvari-local\\.appspot\\.com/o/orgs%2Fo1%2Fusers%2Fu-lea%2Favatar%2Favatar_1\\.png\\?alt=media&token=`));
    assert.deepEqual(results.img, { loaded: true, width: 1 });
  });
  check('resumable upload > 256 KiB with progress', () => {
    const p = results.resumable.progress;
    assert.equal(results.resumable.total, 614400);
    assert.equal(results.resumable.size, 614400);
    assert.ok(new Set(p.filter((v) => v > 0 && v < 614400)).size >= 1, `intermediate progress: ${p}`);
    assert.equal(p.at(-1), 614400);
    assert.ok(p.every((v, i) => i === 0 || v >= p[i - 1]), `monotonic: ${p}`);
    assert.ok(results.resumableIntact);
  });
  check('another member\'s folder is refused (403)', () => assert.equal(results.otherFolder.code, 'storage/unauthorized'));
  check('missing object (404)', () => assert.equal(results.missing.code, 'storage/object-not-found'));
  check('deleteMyAccount then the account is gone', () => {
    assert.deepEqual(results.deleted, { ok: true });
    assert.match(results.signInAfterDelete.code ?? '', /^auth\/(user-not-found|invalid-credential)$/);
  });

  for (const c of checks) console.log(c.join('  '));
  const failed = checks.filter((c) => c[0] !== 'ok').length;
  console.log(`${checks.length - failed}/${checks.length} checks passed`);
  return failed === 0 ? 0 : 1;
}

let status = 1;
try {
  status = await main();
} catch (e) {
  console.error(e);
} finally {
  await cleanup();
}
process.exit(status);
