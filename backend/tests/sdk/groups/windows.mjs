// Cursors and limit windows while the data changes under a live query: documents entering and
// leaving the window, limitToLast, and cursor bounds (values and snapshots).
import { buildQuerySource } from '../page-queries.mjs';

async function write(page, base, ops) {
  await page.evaluate(async ({ base, ops }) => {
    const { db } = kv.clients.main;
    for (const [op, id, data] of ops) {
      const ref = fb.firestore.doc(db, `${base}/${id}`);
      if (op === 'set') await fb.firestore.setDoc(ref, data);
      else if (op === 'update') await fb.firestore.updateDoc(ref, data);
      else await fb.firestore.deleteDoc(ref);
    }
  }, { base, ops });
}

async function lastIds(page, id, expected) {
  // Waits for a server-confirmed snapshot with the expected ids (or the last one seen).
  const want = JSON.stringify(expected);
  try {
    await page.waitForFunction(({ id, want }) => {
      const ev = kv.events(id).events.filter((e) => !e.fromCache && !e.pending);
      return ev.length && JSON.stringify(ev[ev.length - 1].ids) === want;
    }, { id, want }, { timeout: 5000 });
  } catch {
    // Fall through: the comparison below reports what was seen.
  }
  const ev = await page.evaluate((id) => kv.events(id), id);
  const settled = ev.events.filter((e) => !e.fromCache && !e.pending);
  return { ids: settled.length ? settled[settled.length - 1].ids : null, errors: ev.errors };
}

// [name, query spec, steps: [[ops…], expected ids after them]…]
const SCENARIOS = [
  ['limit 3 ascending: entering below, leaving by delete and by update', { orderBy: [['n']], limit: 3 }, [
    [[], ['a', 'b', 'c']],
    [[['set', 'z', { n: 0 }]], ['z', 'a', 'b']],
    [[['delete', 'a']], ['z', 'b', 'c']],
    [[['update', 'z', { n: 100 }]], ['b', 'c', 'd']],
    [[['update', 'c', { n: null }]], ['c', 'b', 'd']],
  ]],
  ['limitToLast 2', { orderBy: [['n']], limitToLast: 2 }, [
    [[], ['d', 'e']],
    [[['set', 'f', { n: 60 }]], ['e', 'f']],
    [[['delete', 'f'], ['update', 'e', { n: -5 }]], ['c', 'd']],
  ]],
  ['filtered window: leaving the filter lets the next one in', { where: ['g', '==', 1], orderBy: [['n', 'desc']], limit: 2 }, [
    [[], ['e', 'd']],
    [[['update', 'e', { g: 2 }]], ['d', 'c']],
    [[['set', 'x', { n: 45, g: 1 }]], ['x', 'd']],
  ]],
  ['cursor window startAfter/endAt, desc', { orderBy: [['n', 'desc']], startAfter: [50], endAt: [20] }, [
    [[], ['d', 'c', 'b']],
    [[['set', 'y', { n: 50 }], ['set', 'w', { n: 20 }]], ['d', 'c', 'w', 'b']],
    [[['update', 'c', { n: 51 }]], ['d', 'w', 'b']],
  ]],
  ['cursor startAt/endBefore on two fields', { orderBy: [['g'], ['n']], startAt: [1, 30], endBefore: [1, 50] }, [
    [[], ['c', 'd']],
    [[['set', 'v', { n: 35, g: 1 }]], ['c', 'v', 'd']],
  ]],
];

const BASE_DOCS = { a: { n: 10, g: 1 }, b: { n: 20, g: 1 }, c: { n: 30, g: 1 }, d: { n: 40, g: 1 }, e: { n: 50, g: 1 } };

export default async function windows(t) {
  const writer = await t.client();
  const watcher = await t.client();
  await t.signIn(writer.page, 'alice');
  await t.signIn(watcher.page, 'bob');

  for (const [name, spec, steps] of SCENARIOS) {
    await t.case(`window: ${name}`, async () => {
      const base = `sandbox/${t.unique('win')}/items`;
      await write(writer.page, base, Object.entries(BASE_DOCS).map(([id, d]) => ['set', id, d]));
      const id = await watcher.page.evaluate(({ base, spec, src }) => {
        const build = eval(src);
        return kv.listenQuery('main', (db) => build(db, base, spec, false), { metadata: true });
      }, { base, spec, src: buildQuerySource });
      for (const [i, [ops, expected]] of steps.entries()) {
        await write(writer.page, base, ops);
        const seen = await lastIds(watcher.page, id, expected);
        t.eq(seen.errors, [], `listener errors at step ${i}`);
        t.eq(seen.ids, expected, `window after step ${i}`);
      }
      await watcher.page.evaluate((id) => kv.stop(id), id);
    });
  }

  await t.case('window: snapshot cursor (startAfter a document snapshot)', async () => {
    const base = `sandbox/${t.unique('win')}/items`;
    await write(writer.page, base, [['set', 'a', { n: 1 }], ['set', 'b', { n: 1 }], ['set', 'c', { n: 1 }], ['set', 'd', { n: 2 }]]);
    const ids = await watcher.page.evaluate(async (base) => {
      const F = fb.firestore;
      const { db } = kv.clients.main;
      const b = await F.getDoc(F.doc(db, `${base}/b`));
      const snap = await F.getDocs(F.query(F.collection(db, base), F.orderBy('n'), F.startAfter(b), F.limit(2)));
      return snap.docs.map((d) => d.id);
    }, base);
    t.eq(ids, ['c', 'd']);
  });
}
