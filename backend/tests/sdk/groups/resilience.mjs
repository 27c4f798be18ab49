// Resilience: connections cut under the streams (back channels, everything at once), a client
// offline while documents it shows are deleted, and a backend killed and restarted under live
// listeners. In every case the client must converge to the server's state.
import { sleep } from '#testkit/wait.mjs';

async function converge(page, id, expected, ms = 15000) {
  const want = JSON.stringify(expected);
  await page.waitForFunction(({ id, want }) => {
    const ev = kv.events(id).events;
    const last = ev[ev.length - 1];
    return last && !last.fromCache && !last.pending && JSON.stringify(last.ids) === want;
  }, { id, want }, { timeout: ms }).catch(() => {});
  const ev = await page.evaluate((id) => kv.events(id), id);
  const last = ev.events[ev.events.length - 1];
  return { ids: last ? last.ids : null, fromCache: last?.fromCache, errors: ev.errors };
}

const setDocs = (page, base, docs) => page.evaluate(async ({ base, docs }) => {
  const F = fb.firestore;
  await Promise.all(Object.entries(docs).map(([id, d]) => (d === null
    ? F.deleteDoc(F.doc(kv.clients.main.db, `${base}/${id}`))
    : F.setDoc(F.doc(kv.clients.main.db, `${base}/${id}`), d))));
}, { base, docs });

const listen = (page, base) => page.evaluate((base) => kv.listenQuery('main',
  (db) => fb.firestore.query(fb.firestore.collection(db, base), fb.firestore.orderBy('n')), { metadata: true }), base);

const isBackChannel = (stream) => (req) => req.startsWith(`GET /google.firestore.v1.Firestore/${stream}/channel`);

export default async function resilience(t) {
  const watcher = await t.client();
  const writer = await t.client();
  await t.signIn(watcher.page, 'alice');
  await t.signIn(writer.page, 'bob');

  const CUTS = [
    ['Listen back channel dropped', () => t.relay.drop(isBackChannel('Listen'))],
    ['Write back channel dropped', () => t.relay.drop(isBackChannel('Write'))],
    ['every connection dropped', () => t.relay.drop()],
  ];
  for (const [name, cut] of CUTS) {
    await t.case(`resilience: ${name}`, async () => {
      const base = `sandbox/${t.unique('res')}/docs`;
      await setDocs(writer.page, base, { a: { n: 1 } });
      const id = await listen(watcher.page, base);
      t.eq((await converge(watcher.page, id, ['a'])).ids, ['a'], 'initial');
      cut();
      // Both sides keep working: the writer's change reaches the watcher, the watcher's own
      // write is acknowledged.
      await setDocs(writer.page, base, { b: { n: 2 } });
      cut();
      await setDocs(watcher.page, base, { c: { n: 3 } });
      const seen = await converge(watcher.page, id, ['a', 'b', 'c']);
      t.eq(seen.errors, []);
      t.eq(seen.ids, ['a', 'b', 'c']);
      await watcher.page.evaluate((id) => kv.stop(id), id);
    });
  }

  await t.case('resilience: a slow first back-channel byte (buffering proxy) switches to long polling', async () => {
    // A fresh client, so its first Listen channel is the one whose back channel is held.
    const fresh = await t.client();
    await t.signIn(fresh.page, 'carol');
    const base = `sandbox/${t.unique('res')}/docs`;
    await setDocs(writer.page, base, { a: { n: 1 } });
    const before = t.relay.requests.length;
    t.relay.holdNext(isBackChannel('Listen'), 600);
    const id = await listen(fresh.page, base);
    t.eq((await converge(fresh.page, id, ['a'])).ids, ['a'], 'initial');
    await setDocs(writer.page, base, { b: { n: 2 } });
    t.eq((await converge(fresh.page, id, ['a', 'b'])).ids, ['a', 'b'], 'after a remote write');
    const gets = t.relay.requests.slice(before).filter(isBackChannel('Listen'));
    if (!t.longPolling) t.ok(gets.some((g) => /[?&]CI=1/.test(g)), `long-polling GETs after detection: ${gets.join(' | ')}`);
    await fresh.context.close();
  });

  await t.case('resilience: writes during repeated cuts are all applied once', async () => {
    const base = `sandbox/${t.unique('res')}/docs`;
    await setDocs(writer.page, base, { counter: { n: 0 } });
    const done = writer.page.evaluate(async (base) => {
      const F = fb.firestore;
      const ref = F.doc(kv.clients.main.db, `${base}/counter`);
      for (let i = 0; i < 15; i++) {
        await F.updateDoc(ref, { n: F.increment(1) });
        await new Promise((r) => setTimeout(r, 30));
      }
    }, base);
    for (let i = 0; i < 6; i++) {
      await sleep(60);
      t.relay.drop();
    }
    await done;
    const n = await watcher.page.evaluate(async (base) =>
      (await fb.firestore.getDoc(fb.firestore.doc(kv.clients.main.db, `${base}/counter`))).data().n, base);
    t.eq(n, 15);
  });

  await t.case('resilience: documents deleted while the client was offline disappear', async () => {
    const base = `sandbox/${t.unique('res')}/docs`;
    await setDocs(writer.page, base, { x: { n: 1 }, y: { n: 2 } });
    const id = await listen(watcher.page, base);
    t.eq((await converge(watcher.page, id, ['x', 'y'])).ids, ['x', 'y'], 'initial');
    await watcher.page.evaluate(() => fb.firestore.disableNetwork(kv.clients.main.db));
    await setDocs(writer.page, base, { x: null, z: { n: 3 } });
    await watcher.page.evaluate(() => fb.firestore.enableNetwork(kv.clients.main.db));
    const seen = await converge(watcher.page, id, ['y', 'z']);
    t.eq([seen.ids, seen.fromCache], [['y', 'z'], false]);
    await watcher.page.evaluate((id) => kv.stop(id), id);
  });

  await t.case('resilience: backend killed and restarted under a live listener', async () => {
    const base = `sandbox/${t.unique('res')}/docs`;
    await setDocs(writer.page, base, { p: { n: 1 }, q: { n: 2 } });
    const id = await listen(watcher.page, base);
    t.eq((await converge(watcher.page, id, ['p', 'q'])).ids, ['p', 'q'], 'initial');
    await t.killBackend();
    t.relay.drop();
    await t.restartBackend();
    await setDocs(writer.page, base, { p: null, r: { n: 3 } });
    const seen = await converge(watcher.page, id, ['q', 'r'], 30000);
    t.eq(seen.ids, ['q', 'r']);
    await watcher.page.evaluate((id) => kv.stop(id), id);
  });
}
