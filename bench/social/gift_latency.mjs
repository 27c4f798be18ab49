// A gift seen by its receiver, over the wire, against build/kelvari-backend with the demo
// organisation and the access rules: a colleague writes a gift of 1 ɱ to Léa (as the gift
// dialog does) and Léa's own page waits for her profile's `ruviRodos` to rise; samples
// alternate in blocks with plain loopback HTTP round trips from the same page. Each sender
// gives 4 gifts (the demo allows 5 a day), so the senders take turns.
// Prints one JSON object on stdout.   node bench/social/gift_latency.mjs <build folder>
import path from 'node:path';
import { discovery, startBackend, tempDir } from '#testkit/backend.mjs';
import { launchChromium } from '#testkit/browser.mjs';
import { openClient, startPageServer } from '../../backend/tests/sdk/harness.mjs';

const build = path.resolve(process.argv[2] ?? 'build');
const PASSWORD = 'bench-pw-1';

const quantile = (xs, q) => {
  const s = [...xs].sort((a, b) => a - b);
  return s[Math.min(s.length - 1, Math.floor(q * s.length))];
};

const backend = await startBackend({ binary: path.join(build, 'kelvari-backend'), seed: true, sandbox: false,
  env: { KELVARI_DEMO_PASSWORD: PASSWORD } });
const pageServer = await startPageServer(tempDir('bench-bundle'));
const browser = await launchChromium();
try {
  const info = await discovery(backend);
  const endpoint = { host: backend.host, port: backend.port, projectId: info.projectId, apiKey: info.apiKey };
  const { page } = await openClient(browser, pageServer.url, endpoint, { names: ['sender', 'watcher'] });
  const r = await page.evaluate(async ({ password, port }) => {
    const F = fb.firestore;
    const { sender, watcher } = kv.clients;
    await fb.auth.signInWithEmailAndPassword(watcher.auth, 'lea.bernard@demo.kelvari.test', password);
    const lea = watcher.auth.currentUser.uid;
    const people = await F.getDocs(F.query(F.collection(watcher.db, 'orgs/demo/users'), F.where('isActive', '==', true)));
    const senders = people.docs.map((d) => d.data().email).filter((e) => e && !e.startsWith('lea.bernard'));
    let waiting = null;
    let balance = null;
    F.onSnapshot(F.doc(watcher.db, `orgs/demo/users/${lea}`), (snap) => {
      balance = snap.data().ruviRodos;
      if (waiting && balance >= waiting.target) waiting.resolve(performance.now());
    });
    while (balance === null) await new Promise((res) => setTimeout(res, 10));
    const url = `http://127.0.0.1:${port}/backend.json`;
    const gift = [];
    const http = [];
    for (const [n, email] of senders.entries()) {
      await fb.auth.signInWithEmailAndPassword(sender.auth, email, password);
      const me = sender.auth.currentUser.uid;
      for (let i = 0; i < 4; i++) {
        const seen = new Promise((resolve) => { waiting = { target: balance + 1, resolve }; });
        const t0 = performance.now();
        await F.addDoc(F.collection(sender.db, 'orgs/demo/gifts'), {
          orgId: 'demo', senderUid: me, receiverUid: lea, amount: 1, message: 'Merci !', isPublic: true, status: 'pending',
          thanked: false, thankMessage: null, thankedAt: null, isRead: false, readAt: null, createdAt: F.serverTimestamp(),
        });
        const t1 = await seen;
        if (n > 0) gift.push(t1 - t0);  // the first sender warms the streams
      }
      for (let i = 0; i < 4; i++) {
        const t0 = performance.now();
        await (await fetch(url, { cache: 'no-store' })).text();
        if (n > 0) http.push(performance.now() - t0);
      }
    }
    return { gift, http };
  }, { password: PASSWORD, port: backend.port });
  const round = (x) => Number(x.toFixed(2));
  const out = {
    samples: r.gift.length,
    gift_p50_ms: round(quantile(r.gift, 0.5)), gift_p99_ms: round(quantile(r.gift, 0.99)),
    http_p50_ms: round(quantile(r.http, 0.5)), http_p99_ms: round(quantile(r.http, 0.99)),
  };
  out.ratio_p50 = round(out.gift_p50_ms / out.http_p50_ms);
  out.ratio_p99 = round(out.gift_p99_ms / out.http_p50_ms);
  console.log(JSON.stringify(out));
} finally {
  await browser.close();
  await pageServer.stop();
  await backend.stop();
}
