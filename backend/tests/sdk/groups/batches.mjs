// Pipelined batches on the Write stream: a failing batch in the middle of succeeding ones is
// rejected alone, atomically, and every other batch takes effect exactly once.
const SCENARIOS = [
  // [name, plan: list of 'inc' (increment n by 1) | 'bad' (batch: set marker + update a missing doc)]
  ['failing update followed by an increment', ['bad', 'inc'], 1],
  ['failure in the middle of a pipeline', ['inc', 'inc', 'bad', 'inc', 'inc'], 4],
  ['two failures back to back', ['inc', 'bad', 'bad', 'inc'], 2],
  ['long pipeline', Array(40).fill('inc'), 40],
  ['long pipeline with failures', [...Array(10).fill('inc'), 'bad', ...Array(10).fill('inc'), 'bad', 'inc'], 21],
];

export default async function batches(t) {
  const writer = await t.client();
  const reader = await t.client();
  await t.signIn(writer.page, 'alice');
  await t.signIn(reader.page, 'bob');

  for (const [name, plan, expected] of SCENARIOS) {
    await t.case(`batches: ${name}`, async () => {
      const base = `sandbox/${t.unique('batch')}/docs`;
      const outcomes = await writer.page.evaluate(async ({ base, plan }) => {
        const F = fb.firestore;
        const { db } = kv.clients.main;
        const counter = F.doc(db, `${base}/counter`);
        await F.setDoc(counter, { n: 0 });
        // Fire everything without waiting, so the batches travel pipelined on one stream.
        const pending = plan.map((step, i) => {
          if (step === 'inc') return F.updateDoc(counter, { n: F.increment(1) });
          const b = F.writeBatch(db);
          b.set(F.doc(db, `${base}/marker${i}`), { fromFailedBatch: true });
          b.update(F.doc(db, `${base}/missing${i}`), { x: 1 });
          return b.commit();
        });
        const settled = await Promise.allSettled(pending);
        return settled.map((s) => (s.status === 'fulfilled' ? 'ok' : kv.errorText(s.reason)));
      }, { base, plan });
      t.eq(outcomes, plan.map((s) => (s === 'inc' ? 'ok' : 'not-found')), 'each batch outcome');
      const stored = await reader.page.evaluate(async (base) => {
        const F = fb.firestore;
        const { db } = kv.clients.main;
        const counter = await F.getDoc(F.doc(db, `${base}/counter`));
        const all = await F.getDocs(F.collection(db, base));
        return { n: counter.data().n, ids: all.docs.map((d) => d.id) };
      }, base);
      t.eq(stored, { n: expected, ids: ['counter'] }, 'exactly-once effects, failed batches left nothing');
    });
  }
}
