// Runs groups of the SDK compatibility suite, one after the other, against one fresh
// `kelvari-backend serve` and one browser (each group opens its own clients and collections).
//   node run.mjs --backend <kelvari-backend> --group <name>[,<name>…] [--long-polling] [--same-origin]
//                [--demo-data] [--bundle-dir <dir>] [--case-timeout <ms>]
// Exit status 0 when every case passed; each failure is printed with its group and case name.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { parseArgs } from 'node:util';
import { backendCommand, discovery, startBackend, tempDir } from '#testkit/backend.mjs';
import { launchChromium } from '#testkit/browser.mjs';
import { initClients, openClient, pageFolder, startPageServer, startRelay } from './harness.mjs';

const { values: args } = parseArgs({
  options: {
    backend: { type: 'string' },
    group: { type: 'string' },
    'long-polling': { type: 'boolean', default: false },
    // Start on the demo organisation (seeded on first start) instead of an empty data folder.
    'demo-data': { type: 'boolean', default: false },
    // Serve the page from the backend itself (no CORS) instead of a server on another port.
    'same-origin': { type: 'boolean', default: false },
    'bundle-dir': { type: 'string' },
    'case-timeout': { type: 'string', default: '45000' },
  },
});
if (!args.backend || !args.group) {
  console.error('usage: run.mjs --backend <kelvari-backend> --group <name>[,<name>…] [--long-polling] [--same-origin] [--demo-data]');
  process.exit(2);
}

const PASSWORD = 'sdk-suite-pw-1';
const USERS = {
  alice: { email: 'alice@sdk.kelvari.test', uid: 'sdk-alice', claims: { orgId: 'sdk' } },
  bob: { email: 'bob@sdk.kelvari.test', uid: 'sdk-bob', claims: { orgId: 'sdk' } },
  carol: { email: 'carol@sdk.kelvari.test', uid: 'sdk-carol', claims: { orgId: 'sdk' } },
};

const groups = [];
for (const name of args.group.split(',')) groups.push([name, (await import(`./groups/${name}.mjs`)).default]);
let currentGroup = '';
const cleanups = [];
const failures = [];
let passed = 0;

async function main() {
  const binary = path.resolve(args.backend);
  const dataDir = tempDir('sdk-data');
  cleanups.push(() => fs.rmSync(dataDir, { recursive: true, force: true }));
  const env = { KELVARI_DEMO_PASSWORD: PASSWORD };

  const seed = args['demo-data'];
  const bundleDir = args['bundle-dir'] ?? tempDir('sdk-bundle');
  if (!args['bundle-dir']) cleanups.push(() => fs.rmSync(bundleDir, { recursive: true, force: true }));
  const webDir = args['same-origin'] ? await pageFolder(bundleDir) : null;
  if (webDir) cleanups.push(() => fs.rmSync(webDir, { recursive: true, force: true }));
  let backend = await startBackend({ binary, dataDir, env, seed, webDir, sandbox: true });
  cleanups.push(() => backend.stop());
  const info = await discovery(backend);
  for (const [, u] of Object.entries(USERS)) {
    await backendCommand(binary, ['user', 'add', '--data', dataDir, '--email', u.email, '--password', PASSWORD,
      '--uid', u.uid, '--claims', JSON.stringify(u.claims)], env);
  }
  const relay = await startRelay(backend);
  cleanups.push(() => relay.stop());
  // The page comes through the relay from the backend itself, or from a server on another port.
  const pageServer = webDir ? { url: `http://127.0.0.1:${relay.port}/`, stop: async () => {} } : await startPageServer(bundleDir);
  cleanups.push(() => pageServer.stop());
  const browser = await launchChromium();
  cleanups.push(() => browser.close());

  const endpoint = { host: relay.host, port: relay.port, projectId: info.projectId, apiKey: info.apiKey,
    storageBucket: info.storageBucket };
  let counter = 0;
  const t = {
    binary, dataDir, env, relay, browser, endpoint, users: USERS, password: PASSWORD,
    longPolling: args['long-polling'],
    pageUrl: pageServer.url,
    get backend() { return backend; },
    unique: (prefix) => `${prefix}-${Date.now().toString(36)}-${++counter}`,
    // A fresh browser context with SDK clients (one per name) pointed at the backend.
    async client(options = {}) {
      const c = await openClient(browser, pageServer.url, endpoint, { longPolling: t.longPolling, ...options });
      cleanups.push(() => c.context.close().catch(() => {}));
      return c;
    },
    initClients: (page, options = {}) => initClients(page, endpoint, { longPolling: t.longPolling, ...options }),
    // `user` is a key of USERS or an e-mail address (demo accounts share the same password).
    async signIn(page, user, name = 'main') {
      return page.evaluate(async ({ email, password, name }) => {
        const cred = await fb.auth.signInWithEmailAndPassword(kv.clients[name].auth, email, password);
        return cred.user.uid;
      }, { email: USERS[user]?.email ?? user, password: PASSWORD, name });
    },
    command: (cmdArgs) => backendCommand(binary, cmdArgs, env),
    async restartBackend() {
      await backend.stop();
      backend = await startBackend({ binary, dataDir, env, seed, webDir, sandbox: true });
      relay.retarget(backend);
      return backend;
    },
    async killBackend() {
      await backend.stop('SIGKILL');
    },
    async case(name, fn) {
      const ms = Number(args['case-timeout']);
      let timer;
      try {
        await Promise.race([
          fn(),
          new Promise((_, reject) => { timer = setTimeout(() => reject(new Error(`timed out after ${ms} ms`)), ms); }),
        ]);
        passed++;
        console.log(`ok    ${name}`);
      } catch (e) {
        failures.push({ name: `${currentGroup}: ${name}`, message: e?.message ?? String(e) });
        console.log(`FAIL  ${currentGroup}: ${name}\n      ${(e?.message ?? String(e)).split('\n').join('\n      ')}`);
      } finally {
        clearTimeout(timer);
      }
    },
    eq: (actual, expected, label) => assert.deepStrictEqual(actual, expected, label),
    ok: (value, label) => assert.ok(value, label),
  };

  for (const [name, group] of groups) {
    currentGroup = name;
    await group(t);
  }
}

let status = 0;
try {
  await main();
} catch (e) {
  console.error(`setup failed: ${e?.stack ?? e}`);
  status = 1;
} finally {
  for (const cleanup of cleanups.reverse()) {
    try {
      await cleanup();
    } catch {
      // Cleanup continues: a failed stop must not leave the other processes running.
    }
  }
}
const mode = (args['long-polling'] ? ' (long polling)' : '') + (args['same-origin'] ? ' (same origin)' : '');
console.log(`${args.group}${mode}: ${passed} passed, ${failures.length} failed`);
process.exit(status || (failures.length ? 1 : 0));
