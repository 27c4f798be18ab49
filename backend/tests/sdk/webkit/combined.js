// One combined scenario for the shell's engine: sign-in with claims, a non-ASCII write seen
// live by a second client, a filtered query, a transaction, pipelined batches with a failure,
// and the transport the SDK ended up using. Returns plain results for the driver to compare.
export async function runCombined({ host, port, projectId, apiKey, email, password, base }) {
  const F = fb.firestore;
  kv.init({ host, port: Number(port), projectId, apiKey, longPolling: false, names: ['main', 'second'] });
  const out = {};
  for (const name of ['main', 'second']) await fb.auth.signInWithEmailAndPassword(kv.clients[name].auth, email, password);
  out.orgClaim = (await kv.clients.main.auth.currentUser.getIdTokenResult(true)).claims.orgId;

  const { db } = kv.clients.main;
  const db2 = kv.clients.second.db;
  const text = 'hé 😀 中 — Kelvari Démo';
  const seen = new Promise((resolve, reject) => {
    const unsub = F.onSnapshot(F.doc(db2, `${base}/docs/live`), (snap) => {
      if (snap.exists() && !snap.metadata.hasPendingWrites && snap.data().n === 3) {
        unsub();
        resolve({ text: snap.data().text, nested: snap.data().m.inner, n: snap.data().n });
      }
    }, reject);
  });
  await F.setDoc(F.doc(db, `${base}/docs/live`), { text, m: { inner: ['a', 1, true] }, n: 1, at: F.serverTimestamp() });
  await F.updateDoc(F.doc(db, `${base}/docs/live`), { n: F.increment(2) });
  out.live = await Promise.race([seen, new Promise((_, r) => setTimeout(() => r(new Error('live update not seen')), 15000))]);

  for (const [id, n] of [['q1', 5], ['q2', 3], ['q3', 9], ['q4', 1]]) await F.setDoc(F.doc(db, `${base}/items/${id}`), { n, even: n % 2 === 0 });
  const q = await F.getDocs(F.query(F.collection(db2, `${base}/items`), F.where('n', '>', 2), F.orderBy('n', 'desc'), F.limit(2)));
  out.query = q.docs.map((d) => d.id);

  await F.setDoc(F.doc(db, `${base}/docs/counter`), { n: 0 });
  await Promise.all([1, 2, 3].map(() => F.runTransaction(db, async (tx) => {
    const s = await tx.get(F.doc(db, `${base}/docs/counter`));
    tx.update(F.doc(db, `${base}/docs/counter`), { n: s.data().n + 1 });
  })));
  const bad = F.updateDoc(F.doc(db, `${base}/docs/missing`), { x: 1 }).then(() => 'ok', (e) => e.code);
  const good = F.updateDoc(F.doc(db, `${base}/docs/counter`), { n: F.increment(10) }).then(() => 'ok', (e) => e.code);
  out.batches = [await bad, await good];
  out.counter = (await F.getDoc(F.doc(db2, `${base}/docs/counter`))).data().n;
  out.userAgentIsWebKit = /AppleWebKit/.test(navigator.userAgent) && !/Chrome/.test(navigator.userAgent);
  return out;
}
