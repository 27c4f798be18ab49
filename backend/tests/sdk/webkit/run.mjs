// The combined scenario once in a WebKitGTK 6.0 web view under Xvfb (the shell's engine),
// against a fresh `kelvari-backend serve`, the page on another port.
//   node webkit/run.mjs --backend <kelvari-backend> [--bundle-dir <dir>]
import { spawn } from 'node:child_process';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { parseArgs } from 'node:util';
import { backendCommand, discovery, startBackend, tempDir } from '#testkit/backend.mjs';
import { startPageServer } from '../harness.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const { values: args } = parseArgs({ options: { backend: { type: 'string' }, 'bundle-dir': { type: 'string' } } });
const binary = path.resolve(args.backend);
const PASSWORD = 'webkit-suite-pw';
const EXPECTED = {
  orgClaim: 'sdk',
  live: { text: 'hé 😀 中 — Kelvari Démo', nested: ['a', 1, true], n: 3 },
  query: ['q3', 'q1'],
  batches: ['not-found', 'ok'],
  counter: 13,
  userAgentIsWebKit: true,
};

const cleanups = [];
let status = 1;
try {
  const dataDir = tempDir('webkit-data');
  cleanups.push(() => fs.rmSync(dataDir, { recursive: true, force: true }));
  const backend = await startBackend({ binary, dataDir, sandbox: true });
  cleanups.push(() => backend.stop());
  await backendCommand(binary, ['user', 'add', '--data', dataDir, '--email', 'webkit@sdk.kelvari.test',
    '--password', PASSWORD, '--uid', 'sdk-webkit', '--claims', '{"orgId":"sdk"}']);
  const info = await discovery(backend);

  let resolveResult;
  const result = new Promise((resolve) => { resolveResult = resolve; });
  const js = 'text/javascript; charset=utf-8';
  const pages = await startPageServer(args['bundle-dir'] ?? tempDir('webkit-bundle'), {
    extraFiles: {
      '/combined.html': { file: path.join(here, 'combined.html'), type: 'text/html; charset=utf-8' },
      '/combined.js': { file: path.join(here, 'combined.js'), type: js },
    },
    onResult: (body) => resolveResult(JSON.parse(body)),
  });
  cleanups.push(() => pages.stop());

  const query = new URLSearchParams({
    host: '127.0.0.1', port: String(backend.port), projectId: info.projectId, apiKey: info.apiKey,
    email: 'webkit@sdk.kelvari.test', password: PASSWORD, base: 'sandbox/webkit',
  });
  const url = `${pages.url}combined.html?${query}`;
  const host = spawn('xvfb-run', ['-a', 'dbus-run-session', '--', '/usr/bin/python3', path.join(here, 'webkit_host.py'), url, '90'], {
    env: { ...process.env, WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS: process.getuid?.() === 0 ? '1' : '', WEBKIT_DISABLE_COMPOSITING_MODE: '1' },
    stdio: ['ignore', 'pipe', 'pipe'],
    detached: true,
  });
  // The host and the session bus are chatty; their output is shown only when the run fails.
  let hostLog = '';
  host.stdout.on('data', (c) => { hostLog += c; });
  host.stderr.on('data', (c) => { hostLog += c; });
  cleanups.push(() => { if (status !== 0) console.log(`--- WebKit host output ---\n${hostLog.slice(-4000)}`); });
  const hostExited = new Promise((resolve) => host.once('exit', resolve));
  cleanups.push(async () => {
    try { process.kill(-host.pid, 'SIGTERM'); } catch { /* already gone */ }
    await Promise.race([hostExited, new Promise((r) => setTimeout(r, 5000))]);
  });

  const got = await Promise.race([
    result,
    hostExited.then(() => ({ error: 'the WebKit host exited before reporting' })),
    new Promise((resolve) => setTimeout(() => resolve({ error: 'no result within 90 s' }), 90000)),
  ]);
  if (got.error) throw new Error(got.error);
  assert.deepStrictEqual(got.results, EXPECTED);
  console.log(`ok    WebKitGTK combined scenario: ${JSON.stringify(got.results)}`);
  status = 0;
} catch (e) {
  console.log(`FAIL  WebKitGTK combined scenario\n      ${e?.message ?? e}`);
} finally {
  for (const cleanup of cleanups.reverse()) {
    try { await cleanup(); } catch { /* keep cleaning up */ }
  }
}
process.exit(status);
