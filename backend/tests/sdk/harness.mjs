// What every SDK test needs, each started fresh and stopped at the end (also on failure): the
// real backend on an ephemeral loopback port with its own data folder and headless Chromium
// (both from the shared test kit, testkit/), a TCP relay in front of the backend (so tests can
// cut connections), a static server for the page on another port (so CORS is exercised) and the
// page with the official SDK connected to the backend.
//
// Shared by every SDK test in the tree. The short way in:
//   const s = await startSdkSession({ binary, users: [{ email, password, uid, claims }], pageFiles });
//   const { page } = await s.client();            // page with window.fb (app, auth, firestore,
//   await s.signIn(page, email, password);        // functions, storage) and kv clients connected
//   … finally await s.stop();
// `pageFiles` ({'/x.html': {file, type}}) adds pages of your own; they load '/sdk-page.js'.
import fs from 'node:fs';
import http from 'node:http';
import net from 'node:net';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { parseArgs } from 'node:util';
import { addUser, discovery, startBackend, tempDir } from '#testkit/backend.mjs';
import { guardLoopback, launchChromium } from '#testkit/browser.mjs';
import { bundlePage } from './bundle.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));

// Backend (sandbox on, optionally seeded), accounts, page server and browser in one call.
// `client()` opens a fresh context with connected SDK clients; `stop()` ends everything.
export async function startSdkSession({ binary, users = [], pageFiles = {}, seed = false, sandbox = true, env = {},
  longPolling = false } = {}) {
  const stops = [];
  const stop = async () => {
    while (stops.length) {
      try { await stops.pop()(); } catch { /* keep stopping the rest */ }
    }
  };
  try {
    const backend = await startBackend({ binary, env, seed, sandbox });
    stops.push(() => backend.stop());
    const { dataDir } = backend;
    for (const u of users) await addUser(binary, dataDir, u);
    const info = await discovery(backend);
    const bundleDir = tempDir('sdk-bundle');
    stops.push(() => fs.rmSync(bundleDir, { recursive: true, force: true }));
    const pages = await startPageServer(bundleDir, { extraFiles: pageFiles });
    stops.push(() => pages.stop());
    const browser = await launchChromium();
    stops.push(() => browser.close());
    const endpoint = { host: backend.host, port: backend.port, projectId: info.projectId, apiKey: info.apiKey,
      storageBucket: info.storageBucket };
    return {
      backend, info, dataDir, browser, pageUrl: pages.url, endpoint, stop,
      async client(options = {}) {
        const c = await openClient(browser, pages.url, endpoint, { longPolling, ...options });
        await guardLoopback(c.page);
        return c;
      },
      signIn: (page, email, password, name = 'main') => page.evaluate(async ({ email, password, name }) =>
        (await fb.auth.signInWithEmailAndPassword(kv.clients[name].auth, email, password)).user.uid,
      { email, password, name }),
    };
  } catch (e) {
    await stop();
    throw e;
  }
}

// A module's own SDK test file, run as `node file.mjs --backend <kelvari-backend>`: one session
// started with `options` (as for startSdkSession), then `body(session, check)`, where
// `check(name, fn)` records whether `fn` threw. Prints every check; exits 0 only when each passed.
export async function runSdkChecks(options, body) {
  const { values: args } = parseArgs({ options: { backend: { type: 'string' } } });
  if (!args.backend) {
    console.error('usage: node <test>.mjs --backend <kelvari-backend>');
    process.exit(2);
  }
  const checks = [];
  const check = (name, fn) => {
    try {
      fn();
      checks.push(['ok', name]);
    } catch (e) {
      checks.push(['FAIL', name, e.message]);
    }
  };
  let status = 1;
  let session = null;
  try {
    session = await startSdkSession({ binary: path.resolve(args.backend), ...options });
    await body(session, check);
    for (const [result, name, why] of checks) console.log(`${result} ${name}${why ? `: ${why}` : ''}`);
    const failed = checks.filter((c) => c[0] !== 'ok').length;
    console.log(`${checks.length - failed}/${checks.length} checks passed`);
    status = failed === 0 && checks.length > 0 ? 0 : 1;
  } catch (e) {
    console.error(e);
  } finally {
    await session?.stop();
  }
  process.exit(status);
}

// A TCP relay 127.0.0.1:<port> → backend. `drop(filter)` cuts the connections whose latest
// request line matches (all by default): the browser sees a network failure mid-stream.
// `holdNext(filter, ms)` delays the first answer bytes of the next matching request (what a
// buffering proxy looks like to the WebChannel client).
export async function startRelay(target) {
  const connections = new Set();
  const requests = [];  // every request line seen, in order
  const holds = [];     // {filter, ms}: delay the first answer bytes of the next matching request
  const server = net.createServer((client) => {
    const upstream = net.connect(target.port, target.host);
    const conn = { client, upstream, lastRequest: '', holdMs: 0 };
    connections.add(conn);
    client.on('data', (chunk) => {
      const text = chunk.toString('latin1', 0, Math.min(chunk.length, 300));
      const m = /^(GET|POST|PUT|PATCH|DELETE|OPTIONS) (\S+)/m.exec(text);
      if (m) {
        conn.lastRequest = `${m[1]} ${m[2]}`;
        requests.push(conn.lastRequest);
        const rule = holds.findIndex((h) => h.filter(conn.lastRequest));
        if (rule >= 0) conn.holdMs = holds.splice(rule, 1)[0].ms;
      }
    });
    client.pipe(upstream);
    // Answers flow back unchanged, except that a held request's first bytes wait `holdMs`.
    upstream.on('data', (chunk) => {
      if (!conn.holdMs) {
        client.write(chunk);
        return;
      }
      const ms = conn.holdMs;
      conn.holdMs = 0;
      upstream.pause();
      setTimeout(() => {
        client.write(chunk);
        upstream.resume();
      }, ms);
    });
    const close = () => {
      connections.delete(conn);
      client.destroy();
      upstream.destroy();
    };
    client.on('error', close);
    upstream.on('error', close);
    client.on('close', close);
    upstream.on('close', close);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {
    host: '127.0.0.1',
    port: server.address().port,
    retarget(next) {
      target = next;
    },
    requests,
    holdNext(filter, ms) {
      holds.push({ filter, ms });
    },
    drop(filter = () => true) {
      let n = 0;
      for (const conn of [...connections]) {
        if (!filter(conn.lastRequest)) continue;
        conn.client.resetAndDestroy?.() ?? conn.client.destroy();
        conn.upstream.destroy();
        connections.delete(conn);
        n++;
      }
      return n;
    },
    async stop() {
      for (const conn of connections) {
        conn.client.destroy();
        conn.upstream.destroy();
      }
      await new Promise((resolve) => server.close(resolve));
    },
  };
}

// Serves the test page and the SDK bundle (plus `extraFiles`: URL path → {file, type}); a POST
// to /result hands its body to `onResult`.
export async function startPageServer(bundleDir, { extraFiles = {}, onResult } = {}) {
  const bundle = await bundlePage(bundleDir);
  const files = {
    '/': { file: path.join(here, 'page', 'index.html'), type: 'text/html; charset=utf-8' },
    '/sdk-page.js': { file: bundle, type: 'text/javascript; charset=utf-8' },
    ...extraFiles,
  };
  const server = http.createServer((req, res) => {
    if (req.method === 'POST' && req.url === '/result' && onResult) {
      let body = '';
      req.on('data', (c) => { body += c; });
      req.on('end', () => {
        res.writeHead(204).end();
        onResult(body);
      });
      return;
    }
    const entry = files[new URL(req.url, 'http://x').pathname];
    if (!entry) {
      res.writeHead(404).end();
      return;
    }
    res.writeHead(200, { 'Content-Type': entry.type, 'Cache-Control': 'no-store' });
    fs.createReadStream(entry.file).pipe(res);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {
    url: `http://127.0.0.1:${server.address().port}/`,
    stop: () => new Promise((resolve) => server.close(resolve)),
  };
}

// A folder with the test page and the SDK bundle, for the backend's own static hosting.
export async function pageFolder(bundleDir) {
  const bundle = await bundlePage(bundleDir);
  const dir = tempDir('sdk-web');
  fs.copyFileSync(path.join(here, 'page', 'index.html'), path.join(dir, 'index.html'));
  fs.copyFileSync(bundle, path.join(dir, 'sdk-page.js'));
  return dir;
}

// Opens the page in a fresh context and connects a named SDK client to `backend`.
export async function openClient(browser, pageUrl, backend, options = {}) {
  const context = options.context ?? (await browser.newContext());
  const page = await context.newPage();
  page.on('pageerror', (e) => console.error(`[page error] ${e.message}`));
  await page.goto(pageUrl);
  await page.waitForFunction(() => window.fbReady === true);
  await initClients(page, backend, options);
  return { context, page };
}

export async function initClients(page, backend, options = {}) {
  await page.evaluate((cfg) => window.kv.init(cfg), {
    host: backend.host,
    port: backend.port,
    projectId: backend.projectId,
    apiKey: backend.apiKey,
    storageBucket: backend.storageBucket,
    longPolling: !!options.longPolling,
    names: options.names ?? ['main'],
  });
}
