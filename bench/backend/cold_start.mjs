// Cold start of kelvari-backend builds side by side: seeds one data folder per binary (the demo
// organisation), then times spawn → first answered GET /backend.json, the binaries interleaved
// round by round (alternating order) so that machine load falls on all alike. Report only.
//   node bench/backend/cold_start.mjs <rounds> <name>=<kelvari-backend> [<name>=<binary> …]
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
const rounds = Number(process.argv[2]);
const bins = process.argv.slice(3).map((a) => a.split('='));
const env = { ...process.env, KELVARI_DEMO_PASSWORD: 'bench-pw-1', KELVARI_LOGIC_WORKERS: '4', KELVARI_TEST_SANDBOX: '1' };
async function once(bin, data, extra = []) {
  const t0 = performance.now();
  const child = spawn(bin, ['serve', '--host', '127.0.0.1', '--port', '0', '--data', data, ...extra], { stdio: ['ignore', 'pipe', 'ignore'], env });
  let out = ''; child.stdout.on('data', (c) => { out += c; });
  let port = null, listenAt = null;
  for (;;) {
    const m = /listening on http:\/\/[0-9.]+:(\d+)/.exec(out);
    if (m && !port) { port = Number(m[1]); listenAt = performance.now() - t0; }
    if (port) { try { const r = await fetch(`http://127.0.0.1:${port}/backend.json`); if (r.ok) { await r.text(); break; } } catch {} }
    await new Promise((r) => setImmediate(r));
  }
  const ms = performance.now() - t0;
  child.kill('SIGTERM'); await new Promise((r) => child.once('exit', r));
  return { ms, listenAt };
}
const dirs = {};
for (const [name, bin] of bins) {
  dirs[name] = fs.mkdtempSync(path.join(os.tmpdir(), `kelvari-cold-${name}-`));
  await once(bin, dirs[name]);  // seeds
}
const res = Object.fromEntries(bins.map(([n]) => [n, []]));
const loads = [];
for (let r = 0; r < rounds; r++) {
  loads.push(os.loadavg()[0]);
  for (const [name, bin] of (r % 2 ? [...bins].reverse() : bins)) res[name].push(await once(bin, dirs[name]));
}
const med = (xs) => { const s = [...xs].sort((a, b) => a - b); return s[Math.floor(s.length / 2)]; };
for (const [name] of bins) {
  console.log(`${name}: median ${med(res[name].map((x) => x.ms)).toFixed(1)} ms (listening line at ${med(res[name].map((x) => x.listenAt)).toFixed(1)} ms); all ${res[name].map((x) => x.ms.toFixed(0)).join(' ')}`);
}
console.log(`load average during: ${Math.min(...loads).toFixed(1)}–${Math.max(...loads).toFixed(1)}`);
for (const d of Object.values(dirs)) fs.rmSync(d, { recursive: true, force: true });
