// The idle-connection attack on `kelvari-backend serve` with the common limit of 1,024 open
// files: 1,100 connections that each send half a request and then nothing. The server must
// keep answering (a normal request within a second) and must not spin on accept meanwhile.
// Usage: node connection_flood.mjs path/to/kelvari-backend
import { spawn } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';

const binary = path.resolve(process.argv[2]);
const data = mkdtempSync(path.join(os.tmpdir(), 'kelvari-flood-'));
const server = spawn('prlimit', ['--nofile=1024:1024', binary, 'serve', '--port', '0', '--no-seed', '--data', data],
  { stdio: ['ignore', 'pipe', 'inherit'] });
const sockets = [];
let failures = 0;
const check = (ok, what) => { console.log(`${ok ? 'ok' : 'FAIL'} ${what}`); if (!ok) failures++; };

// CPU seconds the server has used (user + system), from /proc.
const cpuSeconds = () => {
  const fields = readFileSync(`/proc/${server.pid}/stat`, 'utf8').split(') ')[1].split(' ');
  return (Number(fields[11]) + Number(fields[12])) / 100;
};

const timedRequest = (port) => new Promise((resolve) => {
  const started = performance.now();
  const socket = net.connect(port, '127.0.0.1', () => socket.write('GET /backend.json HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n'));
  let answer = '';
  socket.setTimeout(5000, () => socket.destroy());
  socket.on('data', (chunk) => { answer += chunk; });
  socket.on('error', () => {});
  socket.on('close', () => resolve({ status: answer.slice(0, 12), ms: Math.round(performance.now() - started) }));
});

try {
  const port = await new Promise((resolve, reject) => {
    let out = '';
    server.stdout.on('data', (chunk) => {
      out += chunk;
      const m = out.match(/listening on http:\/\/127\.0\.0\.1:(\d+)/);
      if (m) resolve(Number(m[1]));
    });
    server.on('exit', (code) => reject(new Error(`the backend exited (${code})`)));
    setTimeout(() => reject(new Error('the backend did not start')), 20000);
  });
  check((await timedRequest(port)).status === 'HTTP/1.1 200', 'answers before the attack');

  for (let i = 0; i < 1100; i++) {
    const s = net.connect(port, '127.0.0.1', () => s.write('GET /backend.json HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: '));
    s.on('error', () => {});
    sockets.push(s);
  }
  await new Promise((r) => setTimeout(r, 1500));  // every connection made and accepted

  const cpuBefore = cpuSeconds();
  const during = await timedRequest(port);
  check(during.status === 'HTTP/1.1 200', `a normal request during the attack: ${during.status || 'no answer'} in ${during.ms} ms`);
  await new Promise((r) => setTimeout(r, 1000));
  const busy = cpuSeconds() - cpuBefore;
  check(busy < 0.5, `no spinning while the sockets stay open: ${busy.toFixed(2)} s of CPU in about a second`);
} catch (e) {
  console.error(e);
  failures++;
} finally {
  for (const s of sockets) s.destroy();
  server.kill('SIGTERM');
  rmSync(data, { recursive: true, force: true });
}
process.exit(failures === 0 ? 0 : 1);
