// Writes and transforms: each row writes through one client and reads the stored result back
// through another (no shared cache), so the server's application of masks and transforms is
// what gets checked.
const ROWS = [
  // [name, initial document or null, page-side write (source of an async function), expected]
  ['increment an integer', { n: 5 }, `(ref) => F.updateDoc(ref, { n: F.increment(2) })`, { n: 7 }],
  ['increment by a double', { n: 5 }, `(ref) => F.updateDoc(ref, { n: F.increment(0.5) })`, { n: 5.5 }],
  ['increment a missing field', { a: 1 }, `(ref) => F.updateDoc(ref, { n: F.increment(3) })`, { a: 1, n: 3 }],
  ['increment a string field replaces it', { n: 'x' }, `(ref) => F.updateDoc(ref, { n: F.increment(4) })`, { n: 4 }],
  ['arrayUnion adds only missing elements', { tags: ['a', 'b'] },
    `(ref) => F.updateDoc(ref, { tags: F.arrayUnion('b', 'c', 'c') })`, { tags: ['a', 'b', 'c'] }],
  ['arrayRemove removes every copy', { tags: ['a', 'b', 'a', 1] },
    `(ref) => F.updateDoc(ref, { tags: F.arrayRemove('a', 1) })`, { tags: ['b'] }],
  ['arrayUnion on a missing field', {}, `(ref) => F.updateDoc(ref, { tags: F.arrayUnion({ k: 1 }) })`, { tags: [{ k: 1 }] }],
  ['deleteField', { a: 1, b: 2 }, `(ref) => F.updateDoc(ref, { a: F.deleteField() })`, { b: 2 }],
  ['dotted path updates a nested field only', { m: { x: 1, y: 2 }, z: 0 },
    `(ref) => F.updateDoc(ref, { 'm.x': 10, 'm.new.deep': true })`, { m: { x: 10, y: 2, new: { deep: true } }, z: 0 }],
  ['back-quoted segment (FieldPath with a dot)', { 'a.b': 1, a: { b: 2 } },
    `(ref) => F.updateDoc(ref, new F.FieldPath('a.b'), 9)`, { 'a.b': 9, a: { b: 2 } }],
  ['field names with spaces and backticks', { m: {} },
    `(ref) => F.updateDoc(ref, new F.FieldPath('m', 'c d'), 1, new F.FieldPath('m', '\`q\`'), 2)`, { m: { 'c d': 1, '`q`': 2 } }],
  ['emoji segments', { '😀': { x: 1 } },
    `(ref) => F.updateDoc(ref, new F.FieldPath('😀', '🎉'), 'party')`, { '😀': { x: 1, '🎉': 'party' } }],
  ['delete a nested back-quoted field', { m: { 'a.b': 1, c: 2 } },
    `(ref) => F.updateDoc(ref, new F.FieldPath('m', 'a.b'), F.deleteField())`, { m: { c: 2 } }],
  ['set with merge keeps other fields', { a: 1, m: { x: 1 } },
    `(ref) => F.setDoc(ref, { b: 2, m: { y: 2 } }, { merge: true })`, { a: 1, b: 2, m: { x: 1, y: 2 } }],
  ['set with mergeFields writes only the named paths', { a: 1, b: 1 },
    `(ref) => F.setDoc(ref, { a: 2, b: 2, c: 2 }, { mergeFields: ['a', 'c'] })`, { a: 2, b: 1, c: 2 }],
  ['set replaces the whole document', { a: 1, b: 1 }, `(ref) => F.setDoc(ref, { c: 3 })`, { c: 3 }],
  ['merge with deleteField', { a: 1, b: 1 }, `(ref) => F.setDoc(ref, { a: F.deleteField() }, { merge: true })`, { b: 1 }],
  ['several transforms in one write', { n: 1, tags: [] },
    `(ref) => F.updateDoc(ref, { n: F.increment(1), tags: F.arrayUnion('x'), at: F.serverTimestamp(), plain: 'p' })`,
    { n: 2, tags: ['x'], at: '<timestamp>', plain: 'p' }],
  ['update of a missing document is refused', null, `(ref) => F.updateDoc(ref, { a: 1 })`, 'not-found'],
  ['delete of a missing document succeeds', null, `(ref) => F.deleteDoc(ref)`, null],
];

export default async function writes(t) {
  const writer = await t.client();
  const reader = await t.client();
  await t.signIn(writer.page, 'alice');
  await t.signIn(reader.page, 'bob');
  const base = `sandbox/${t.unique('writes')}/docs`;

  for (const [i, [name, initial, write, expected]] of ROWS.entries()) {
    await t.case(`write: ${name}`, async () => {
      const path = `${base}/w${i}`;
      const outcome = await writer.page.evaluate(async ({ path, initial, write }) => {
        const F = fb.firestore;
        const ref = F.doc(kv.clients.main.db, path);
        if (initial) await F.setDoc(ref, initial);
        try {
          await eval(write)(ref);
          return 'ok';
        } catch (e) {
          return kv.errorText(e);
        }
      }, { path, initial, write });
      if (typeof expected === 'string') {
        t.eq(outcome, expected);
        return;
      }
      t.eq(outcome, 'ok');
      const stored = await reader.page.evaluate(async (path) => {
        const snap = await fb.firestore.getDoc(fb.firestore.doc(kv.clients.main.db, path));
        return snap.exists() ? kv.encode(snap.data()) : null;
      }, path);
      if (expected && expected.at === '<timestamp>') {
        t.ok(stored?.at?.$ts, `server timestamp stored: ${JSON.stringify(stored)}`);
        stored.at = '<timestamp>';
      }
      t.eq(stored, expected);
    });
  }

  await t.case('write: signed-in caller reads the sandbox, signed-out caller is refused', async () => {
    const { page } = await t.client();
    await t.signIn(page, 'carol');
    const path = `sandbox/${t.unique('auth')}/docs/d1`;
    const got = await page.evaluate(async (path) => {
      const { db, auth } = kv.clients.main;
      const ref = fb.firestore.doc(db, path);
      await fb.firestore.setDoc(ref, { by: auth.currentUser.uid });
      const before = (await fb.firestore.getDoc(ref)).data().by;
      await fb.auth.signOut(auth);
      let after;
      try {
        await fb.firestore.getDoc(ref);
        after = 'read allowed';
      } catch (e) {
        after = kv.errorText(e);
      }
      return [before, after, auth.currentUser];
    }, path);
    t.eq(got, [t.users.carol.uid, 'permission-denied', null]);
  });

  await t.case('write: accents, emoji and spaces in document and collection ids', async () => {
    const path = `${base}/é😀 id/sous-collection ✨/中文`;
    await writer.page.evaluate(async (path) => {
      await fb.firestore.setDoc(fb.firestore.doc(kv.clients.main.db, path), { ok: true });
    }, path);
    const got = await reader.page.evaluate(async (path) => {
      const F = fb.firestore;
      const ref = F.doc(kv.clients.main.db, path);
      const one = await F.getDoc(ref);
      const all = await F.getDocs(F.collection(kv.clients.main.db, ref.parent.path));
      return [one.exists(), all.docs.map((d) => d.id)];
    }, path);
    t.eq(got, [true, ['中文']]);
  });

  await t.case('write: addDoc creates distinct ids', async () => {
    const ids = await writer.page.evaluate(async (base) => {
      const F = fb.firestore;
      const col = F.collection(kv.clients.main.db, base.replace('/docs', '/added'));
      const refs = await Promise.all([1, 2, 3].map((n) => F.addDoc(col, { n })));
      const snap = await F.getDocs(F.query(col, F.orderBy('n')));
      return { made: refs.map((r) => r.id), read: snap.docs.map((d) => d.id) };
    }, base);
    t.eq(ids.read, ids.made);
    t.eq(new Set(ids.made).size, 3);
  });
}
