// Crash test: writers commit continuously over REST while the backend is SIGKILLed at random
// moments. After every kill the database files pass `PRAGMA integrity_check`, and after every
// restart each acknowledged write is present (and every batch is all-or-nothing).
//   node crash.mjs --backend <kelvari-backend> [--rounds 20] [--seed N]
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { parseArgs } from 'node:util';
import { backendCommand, discovery, startBackend, tempDir } from '#testkit/backend.mjs';
import { sleep } from '#testkit/wait.mjs';

const { values: args } = parseArgs({
  options: {
    backend: { type: 'string' },
    rounds: { type: 'string', default: '20' },
    seed: { type: 'string', default: String(Date.now() % 100000) },
    writers: { type: 'string', default: '3' },
  },
});
if (!args.backend) {
  console.error('usage: crash.mjs --backend <kelvari-backend> [--rounds N] [--seed N]');
  process.exit(2);
}

// Deterministic for a given --seed, so a failing run can be replayed.
let state = Number(args.seed) >>> 0 || 1;
const random = () => ((state = (state * 1103515245 + 12345) >>> 0) / 2 ** 32);

const PASSWORD = 'crash-test-pw-1';
const binary = path.resolve(args.backend);
const dataDir = tempDir('crash');
const env = { KELVARI_DEMO_PASSWORD: PASSWORD };

async function signIn(base, apiKey) {
  const res = await fetch(`${base}/identitytoolkit.googleapis.com/v1/accounts:signInWithPassword?key=${apiKey}`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ email: 'crash@sdk.kelvari.test', password: PASSWORD, returnSecureToken: true }),
  });
  const body = await res.json();
  if (!body.idToken) throw new Error(`sign-in failed: ${JSON.stringify(body)}`);
  return body.idToken;
}

function docName(info, id) {
  return `projects/${info.projectId}/databases/(default)/documents/sandbox/crash/docs/${id}`;
}

// One writer: sequential commits of 1–3 documents, each id unique; returns when the server
// stops answering. Acknowledged batches are recorded before the next commit starts.
async function writer(ctx, w, acked, unacked, stats) {
  for (let i = 0; ; i++) {
    const size = 1 + (i % 3);
    const ids = Array.from({ length: size }, (_, k) => `r${ctx.round}-w${w}-${i}-${k}`);
    const writes = ids.map((id) => ({
      update: {
        name: docName(ctx.info, id),
        fields: { round: { integerValue: String(ctx.round) }, i: { integerValue: String(i) }, pad: { stringValue: 'x'.repeat(200) } },
      },
    }));
    let res;
    try {
      res = await fetch(`${ctx.base}/v1/projects/${ctx.info.projectId}/databases/(default)/documents:commit?key=${ctx.info.apiKey}`, {
        method: 'POST',
        headers: { 'Content-Type': 'text/plain', Authorization: `Bearer ${ctx.token}` },
        body: JSON.stringify({ writes }),
      });
      await res.text();
    } catch {
      unacked.push(ids); // killed: this commit may or may not have landed, but not in part
      return;
    }
    if (res.status !== 200) throw new Error(`commit answered ${res.status}`);
    acked.push(ids);
    stats.commits++;
  }
}

async function batchGet(ctx, ids) {
  const found = new Set();
  for (let i = 0; i < ids.length; i += 400) {
    const chunk = ids.slice(i, i + 400);
    const res = await fetch(`${ctx.base}/v1/projects/${ctx.info.projectId}/databases/(default)/documents:batchGet?key=${ctx.info.apiKey}`, {
      method: 'POST',
      headers: { 'Content-Type': 'text/plain', Authorization: `Bearer ${ctx.token}` },
      body: JSON.stringify({ documents: chunk.map((id) => docName(ctx.info, id)) }),
    });
    if (res.status !== 200) throw new Error(`batchGet answered ${res.status}: ${await res.text()}`);
    for (const entry of await res.json()) if (entry.found) found.add(entry.found.name.split('/').pop());
  }
  return found;
}

function integrity(dir) {
  const results = {};
  for (const file of fs.readdirSync(dir).filter((f) => f.endsWith('.sqlite'))) {
    results[file] = execFileSync('sqlite3', [path.join(dir, file), 'PRAGMA integrity_check;'], { encoding: 'utf8' }).trim();
  }
  return results;
}

let backend = null;  // the running server, stopped in the end whatever happens

async function main() {
  const started = Date.now();
  backend = await startBackend({ binary, dataDir, env, sandbox: true });
  await backendCommand(binary, ['user', 'add', '--data', dataDir, '--email', 'crash@sdk.kelvari.test',
    '--password', PASSWORD, '--uid', 'crash-writer'], env);
  const info = await discovery(backend);
  const ctx = { info, base: `http://127.0.0.1:${backend.port}`, round: 0 };
  ctx.token = await signIn(ctx.base, info.apiKey);

  const acked = [];
  const unacked = [];
  const stats = { commits: 0, kills: 0 };
  const rounds = Number(args.rounds);
  const failures = [];
  for (let round = 1; round <= rounds; round++) {
    ctx.round = round;
    const writers = Array.from({ length: Number(args.writers) }, (_, w) => writer(ctx, w, acked, unacked, stats));
    await sleep(30 + Math.floor(random() * 300));
    await backend.stop('SIGKILL');
    stats.kills++;
    await Promise.all(writers);

    for (const [file, result] of Object.entries(integrity(dataDir))) {
      if (result !== 'ok') failures.push(`round ${round}: integrity_check of ${file}: ${result}`);
    }

    backend = await startBackend({ binary, dataDir, env, sandbox: true });
    ctx.base = `http://127.0.0.1:${backend.port}`;
    const all = acked.flat();
    const found = await batchGet(ctx, all);
    const lost = all.filter((id) => !found.has(id));
    if (lost.length) failures.push(`round ${round}: ${lost.length} acknowledged writes lost, e.g. ${lost.slice(0, 3)}`);
    const pending = unacked.splice(0);
    const landed = await batchGet(ctx, pending.flat());
    for (const ids of pending) {
      const n = ids.filter((id) => landed.has(id)).length;
      if (n !== 0 && n !== ids.length) failures.push(`round ${round}: batch ${ids[0]} applied in part (${n}/${ids.length})`);
    }
  }
  await backend.stop();

  console.log(`crash test (seed ${args.seed}): ${stats.kills} kills, ${stats.commits} acknowledged commits ` +
    `(${acked.flat().length} documents), ${((Date.now() - started) / 1000).toFixed(1)} s`);
  if (stats.commits < rounds) failures.push(`too few acknowledged commits (${stats.commits}) to mean anything`);
  for (const f of failures) console.log(`FAIL  ${f}`);
  return failures.length ? 1 : 0;
}

let status = 1;
try {
  status = await main();
} catch (e) {
  console.error(`crash test error: ${e?.stack ?? e}`);
} finally {
  await backend?.stop('SIGKILL').catch(() => {});
  fs.rmSync(dataDir, { recursive: true, force: true });
}
process.exit(status);
