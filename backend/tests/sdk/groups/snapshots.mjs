// Snapshot sequences with metadata: what a view sees first (server-confirmed, not from
// cache), the local echo of its own write (hasPendingWrites) then its confirmation, remote
// writes arriving once, and deletes.
// `predicate(events, arg)` runs in the page while waiting, so it may only use its arguments.
async function settle(page, id, predicate, what, arg = null) {
  await page.waitForFunction(({ id, src, arg }) => eval(src)(kv.events(id).events, arg),
    { id, src: predicate.toString(), arg }, { timeout: 5000 }).catch(() => {});
  const ev = await page.evaluate((id) => kv.events(id), id);
  if (!predicate(ev.events, arg)) throw new Error(`${what}: saw ${JSON.stringify(ev)}`);
  return ev.events;
}

export default async function snapshots(t) {
  const me = await t.client();
  const other = await t.client();
  await t.signIn(me.page, 'alice');
  await t.signIn(other.page, 'bob');
  const base = `sandbox/${t.unique('snap')}/docs`;
  const docPath = `${base}/d1`;

  const docId = await me.page.evaluate((p) => kv.listenDoc('main', p, { metadata: true }), docPath);
  const queryId = await me.page.evaluate((base) => kv.listenQuery('main',
    (db) => fb.firestore.query(fb.firestore.collection(db, base), fb.firestore.orderBy('n')), { metadata: true }), base);

  await t.case('snapshot: first document snapshot is missing and from the server', async () => {
    const ev = await settle(me.page, docId, (e) => e.length >= 1, 'first snapshot');
    t.eq(ev[0], { exists: false, fromCache: false, pending: false, data: null });
  });

  await t.case('snapshot: first query snapshot is empty and from the server', async () => {
    const ev = await settle(me.page, queryId, (e) => e.length >= 1, 'first snapshot');
    t.eq(ev[0], { ids: [], fromCache: false, pending: false, changes: [], data: undefined });
  });

  const writeScenarios = [
    ['own set: pending echo, then confirmed', me, { n: 1, who: 'me' }],
    ['remote set: arrives confirmed', other, { n: 2, who: 'other' }],
    ['own update: pending echo, then confirmed', me, { n: 3, who: 'me again' }],
  ];
  for (const [name, writer, data] of writeScenarios) {
    await t.case(`snapshot: ${name}`, async () => {
      const before = (await me.page.evaluate((id) => kv.events(id), docId)).events.length;
      await writer.page.evaluate(async ({ p, data }) => {
        await fb.firestore.setDoc(fb.firestore.doc(kv.clients.main.db, p), data);
      }, { p: docPath, data });
      const ev = await settle(me.page, docId, (e, n) => e.length > 0 && !e[e.length - 1].pending &&
        e[e.length - 1].data && e[e.length - 1].data.n === n, 'confirmed snapshot', data.n);
      const fresh = ev.slice(before);
      t.ok(fresh.every((e) => !e.fromCache && e.exists), `no cache/missing snapshots: ${JSON.stringify(fresh)}`);
      if (writer === me) t.eq(fresh[0].pending, true, 'local echo first');
      else t.eq(fresh.map((e) => e.pending), [false], 'one confirmed snapshot');
      t.eq(fresh[fresh.length - 1].data, data);
    });
  }

  await t.case('snapshot: query sees add, change and remove with confirmed metadata', async () => {
    await other.page.evaluate(async (base) => {
      const { db } = kv.clients.main;
      await fb.firestore.setDoc(fb.firestore.doc(db, `${base}/d0`), { n: 0 });
      await fb.firestore.deleteDoc(fb.firestore.doc(db, `${base}/d1`));
    }, base);
    const ev = await settle(me.page, queryId, (e) => {
      const last = e[e.length - 1];
      return last && !last.pending && JSON.stringify(last.ids) === '["d0"]';
    }, 'query after add + delete');
    t.ok(ev.every((e) => !e.fromCache), 'nothing from cache');
    const changes = ev.flatMap((e) => e.changes);
    for (const c of ['added:d1', 'added:d0', 'removed:d1']) t.ok(changes.includes(c), `${c} in ${changes}`);
  });

  await t.case('snapshot: server timestamp estimated locally, then the server value', async () => {
    const p = `${base}/ts`;
    const id = await me.page.evaluate((p) => kv.listenDoc('main', p, { metadata: true }), p);
    await me.page.evaluate(async (p) => {
      await fb.firestore.setDoc(fb.firestore.doc(kv.clients.main.db, p), { at: fb.firestore.serverTimestamp() });
    }, p);
    const ev = await settle(me.page, id, (e) => e.some((x) => x.exists && !x.pending), 'confirmed');
    const local = ev.find((x) => x.exists && x.pending);
    const confirmed = ev.find((x) => x.exists && !x.pending);
    t.ok(local && local.data.at.$ts, 'estimate present in the local echo');
    const skew = Math.abs(confirmed.data.at.$ts[0] - Date.now() / 1000);
    t.ok(skew < 30, `server time within 30 s of the page clock (${skew} s)`);
  });

  await t.case('snapshot: deleted document reports missing', async () => {
    await other.page.evaluate(async (p) => fb.firestore.deleteDoc(fb.firestore.doc(kv.clients.main.db, p)), `${base}/d0`);
    const p = `${base}/d0`;
    const id = await me.page.evaluate((p) => kv.listenDoc('main', p), p);
    // The query listener above may still hold d0 in the cache when this listener starts, so a
    // first snapshot from the cache can show it; the server's answer must then report it gone.
    const ev = await settle(me.page, id, (e) => e.length > 0 && !e[e.length - 1].exists, 'snapshot');
    t.eq(ev[ev.length - 1].exists, false);
  });
}
