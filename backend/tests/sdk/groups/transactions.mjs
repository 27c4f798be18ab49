// Transactions as the SDK runs them (reads, then a commit with preconditions): two browser
// contexts racing on the same documents must both finish, through retries, with every
// increment applied once; a create-if-absent race has exactly one winner.
async function racers(t, n) {
  const out = [];
  for (let i = 0; i < n; i++) {
    const c = await t.client();
    await t.signIn(c.page, i % 2 ? 'bob' : 'alice');
    out.push(c);
  }
  return out;
}

export default async function transactions(t) {
  const [a, b] = await racers(t, 2);

  const SCENARIOS = [
    ['two racers, 8 increments each', 8],
    ['two racers, 1 increment each at the same moment', 1],
  ];
  for (const [name, rounds] of SCENARIOS) {
    await t.case(`transaction: ${name}`, async () => {
      const path = `sandbox/${t.unique('tx')}/docs/counter`;
      await a.page.evaluate(async (p) => fb.firestore.setDoc(fb.firestore.doc(kv.clients.main.db, p), { n: 0 }), path);
      const run = (page) => page.evaluate(async ({ p, rounds }) => {
        const F = fb.firestore;
        const { db } = kv.clients.main;
        const ref = F.doc(db, p);
        let attempts = 0;
        const runs = [];
        for (let i = 0; i < rounds; i++) {
          runs.push(F.runTransaction(db, async (tx) => {
            attempts++;
            const snap = await tx.get(ref);
            await new Promise((r) => setTimeout(r, 5));
            tx.update(ref, { n: snap.data().n + 1 });
          }));
        }
        const settled = await Promise.allSettled(runs);
        return { attempts, failed: settled.filter((s) => s.status === 'rejected').map((s) => kv.errorText(s.reason)) };
      }, { p: path, rounds });
      const [ra, rb] = await Promise.all([run(a.page), run(b.page)]);
      t.eq([ra.failed, rb.failed], [[], []], 'no transaction gave up');
      const n = await b.page.evaluate(async (p) => (await fb.firestore.getDoc(fb.firestore.doc(kv.clients.main.db, p))).data().n, path);
      t.eq(n, 2 * rounds, 'every increment applied once');
      t.ok(ra.attempts + rb.attempts > 2 * rounds || rounds === 1, `conflicts caused retries (${ra.attempts + rb.attempts} attempts)`);
    });
  }

  await t.case('transaction: create-if-absent race has one winner', async () => {
    const path = `sandbox/${t.unique('tx')}/checkins/u1_2026-W51`;
    const attempt = (page, who) => page.evaluate(async ({ p, who }) => {
      const F = fb.firestore;
      const { db } = kv.clients.main;
      try {
        await F.runTransaction(db, async (tx) => {
          const snap = await tx.get(F.doc(db, p));
          if (snap.exists()) throw new Error('ALREADY');
          tx.set(F.doc(db, p), { who, at: F.serverTimestamp() });
        });
        return 'won';
      } catch (e) {
        return e.message === 'ALREADY' ? 'refused' : kv.errorText(e);
      }
    }, { p: path, who });
    const results = await Promise.all([attempt(a.page, 'a'), attempt(b.page, 'b')]);
    t.eq([...results].sort(), ['refused', 'won']);
    const who = await a.page.evaluate(async (p) => (await fb.firestore.getDoc(fb.firestore.doc(kv.clients.main.db, p))).data().who, path);
    t.eq(who, results[0] === 'won' ? 'a' : 'b');
  });

  await t.case('transaction: a write between read and commit forces a retry with fresh data', async () => {
    const path = `sandbox/${t.unique('tx')}/docs/d`;
    await a.page.evaluate(async (p) => fb.firestore.setDoc(fb.firestore.doc(kv.clients.main.db, p), { n: 1 }), path);
    await a.page.exposeFunction('interfere', () => b.page.evaluate(async (p) =>
      fb.firestore.setDoc(fb.firestore.doc(kv.clients.main.db, p), { n: 2 }), path));
    const seen = await a.page.evaluate(async (p) => {
      const F = fb.firestore;
      const { db } = kv.clients.main;
      const ref = F.doc(db, p);
      const values = [];
      let interfered = false;
      await F.runTransaction(db, async (tx) => {
        const snap = await tx.get(ref);
        values.push(snap.data().n);
        if (!interfered) {
          interfered = true;
          // Another client's write lands between this read and the commit.
          await window.interfere();
        }
        tx.update(ref, { n: snap.data().n * 10 });
      });
      return values;
    }, path).catch((e) => `error: ${e.message}`);
    t.ok(Array.isArray(seen), String(seen));
    t.eq(seen, [1, 2], 'the retry read the other write');
    const n = await b.page.evaluate(async (p) => (await fb.firestore.getDoc(fb.firestore.doc(kv.clients.main.db, p))).data().n, path);
    t.eq(n, 20);
  });
}
