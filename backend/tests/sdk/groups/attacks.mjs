// The attacks an employee can make through the real SDK on the demo organisation, each refused:
// back-dated check-ins, pages uploaded as avatars, unchecked profile fields, telling accounts
// apart at sign-in, locking a colleague out, and the SDK's deleteUser() leaving data behind.
// Run with --demo-data (the demo accounts share the suite's password).
const inPage = (page, fn, arg) => page.evaluate(fn, arg);

export default async function attacks(t) {
  const { page } = await t.client();
  const uid = await t.signIn(page, 'employee@demo.kelvari.test');

  await t.case('a check-in for a past week with a date the client chose is refused and pays nothing', async () => {
    const got = await inPage(page, async ({ uid }) => {
      const F = fb.firestore;
      const { db } = kv.clients.main;
      const balance = async () => (await F.getDoc(F.doc(db, `orgs/demo/users/${uid}`))).data().ruviRodos ?? 0;
      const before = await balance();
      const week = (key, year, w, monday) => F.setDoc(F.doc(db, `orgs/demo/checkins/${uid}_${key}`), {
        id: `${uid}_${key}`, orgId: 'demo', userId: uid, weekKey: key, year, week: w,
        weekStart: F.Timestamp.fromDate(new Date(monday)),
        submittedAt: F.Timestamp.fromDate(new Date(new Date(monday).getTime() + 2 * 86400000)),
        status: 'sick', version: 1,
      });
      const results = [];
      for (const [key, year, w, monday] of [['2019-W01', 2019, 1, '2018-12-31T00:00:00Z'], ['2035-W10', 2035, 10, '2035-03-05T00:00:00Z']]) {
        try { await week(key, year, w, monday); results.push('written'); } catch (e) { results.push(kv.errorText(e)); }
      }
      await new Promise((r) => setTimeout(r, 500));
      return { results, gained: (await balance()) - before };
    }, { uid });
    t.eq(got, { results: ['permission-denied', 'permission-denied'], gained: 0 });
  });

  await t.case('uploads that could run as pages: refused, or served as downloads that never run', async () => {
    const got = await inPage(page, async ({ uid }) => {
      const S = fb.storage;
      const s = kv.clients.main.storage;
      const html = new TextEncoder().encode('<html><script>parent.stolen = localStorage</script></html>');
      const png = Uint8Array.from(atob('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg=='), (c) => c.charCodeAt(0));
      const avatar = (file) => S.ref(s, `orgs/demo/users/${uid}/avatar/${file}`);
      const attempt = async (p) => { try { await p; return 'ok'; } catch (e) { return kv.errorText(e); } };
      const out = {
        html: await attempt(S.uploadBytes(avatar('a.html'), html, { contentType: 'text/html' })),
        htmlAsPng: await attempt(S.uploadBytes(avatar('b.png'), html, { contentType: 'image/png' })),
        svg: await attempt(S.uploadBytes(avatar('c.svg'), html, { contentType: 'image/svg+xml' })),
        png: await attempt(S.uploadBytes(avatar('avatar_1.png'), png, { contentType: 'image/png' })),
      };
      // A 3 MB photo goes through in one request.
      const photo = new Uint8Array(3 * 1024 * 1024);
      photo.set(png);
      out.photo = await attempt(S.uploadBytes(avatar('photo.png'), photo, { contentType: 'image/png' }));
      out.toHtml = await attempt(S.updateMetadata(avatar('avatar_1.png'), { contentType: 'text/html' }));
      out.url = await S.getDownloadURL(avatar('avatar_1.png'));
      return out;
    }, { uid });
    // The headers a colleague's browser gets when it opens the address (read here: a page on
    // another origin sees only the safelisted ones).
    const response = await fetch(got.url);
    got.headers = { nosniff: response.headers.get('x-content-type-options'), csp: response.headers.get('content-security-policy'),
      type: response.headers.get('content-type') };
    delete got.url;
    t.eq(got, { html: 'storage/unauthorized', htmlAsPng: 'storage/unknown', svg: 'storage/unknown', png: 'ok', photo: 'ok',
      toHtml: 'storage/unauthorized', headers: { nosniff: 'nosniff', csp: 'sandbox', type: 'image/png' } });
  });

  await t.case('profile fields colleagues see keep a safe shape', async () => {
    const got = await inPage(page, async ({ uid }) => {
      const F = fb.firestore;
      const { db } = kv.clients.main;
      const me = F.doc(db, `orgs/demo/users/${uid}`);
      const attempt = async (fields) => { try { await F.updateDoc(me, fields); return 'ok'; } catch (e) { return kv.errorText(e); } };
      const url = await fb.storage.getDownloadURL(fb.storage.ref(kv.clients.main.storage, `orgs/demo/users/${uid}/avatar/avatar_1.png`));
      return {
        hugePseudo: await attempt({ pseudo: 'x'.repeat(900 * 1024) }),
        mapPseudo: await attempt({ pseudo: { a: 1 } }),
        pseudo: await attempt({ pseudo: 'Lulu' }),
        numberPhoto: await attempt({ photoURL: 7 }),
        scriptPhoto: await attempt({ photoURL: 'javascript:alert(1)' }),
        outsidePhoto: await attempt({ photoURL: 'https://tracker.example/pixel.png' }),
        ownPhoto: await attempt({ photoURL: url, photoPath: `orgs/demo/users/${uid}/avatar/avatar_1.png` }),
        otherPath: await attempt({ photoPath: 'orgs/demo/users/demo-lea-bernard/avatar/avatar_1.png' }),
        seenText: await attempt({ 'featuresSeen.pronos_intro': '<img src=x onerror=alert(1)>' }),
        seen: await attempt({ 'featuresSeen.pronos_intro': true }),
      };
    }, { uid });
    t.eq(got, { hugePseudo: 'permission-denied', mapPseudo: 'permission-denied', pseudo: 'ok', numberPhoto: 'permission-denied',
      scriptPhoto: 'permission-denied', outsidePhoto: 'permission-denied', ownPhoto: 'ok', otherPath: 'permission-denied',
      seenText: 'permission-denied', seen: 'ok' });
  });

  await t.case('sign-in tells no account apart, and wrong passwords never lock a colleague out', async () => {
    const { page: other } = await t.client();
    const got = await inPage(other, async ({ password }) => {
      const A = fb.auth;
      const a = kv.clients.main.auth;
      const attempt = async (email, pw) => { try { await A.signInWithEmailAndPassword(a, email, pw); await A.signOut(a); return 'ok'; } catch (e) { return kv.errorText(e); } };
      const unknown = await attempt('nobody@demo.kelvari.test', 'whatever-1');
      const wrong = await attempt('hugo.petit@demo.kelvari.test', 'whatever-1');
      // Twelve failures from this machine on one account (every local page shares 127.0.0.1)…
      for (let i = 0; i < 11; i++) await attempt('hugo.petit@demo.kelvari.test', `guess-${i}`);
      const guessed = await attempt('hugo.petit@demo.kelvari.test', password);
      // …and a colleague at the same address signs in with the right password.
      const colleague = await attempt('chloe.durand@demo.kelvari.test', password);
      return { unknown, wrong, guessed, colleague };
    }, { password: t.password });
    t.eq(got, { unknown: 'auth/invalid-credential', wrong: 'auth/invalid-credential', guessed: 'auth/too-many-requests', colleague: 'ok' });
  });

  await t.case("deleteUser() erases the member's data; the old token stays dead after the uid is reused", async () => {
    const { page: leaving } = await t.client();
    const leaverUid = await t.signIn(leaving, 'lucas.leroy@demo.kelvari.test');
    const oldToken = await inPage(leaving, async () => {
      const a = kv.clients.main.auth;
      const token = await a.currentUser.getIdToken();
      await fb.auth.deleteUser(a.currentUser);
      return token;
    });
    const profile = await inPage(page, async ({ leaverUid }) => {
      const F = fb.firestore;
      return (await F.getDoc(F.doc(kv.clients.main.db, `orgs/demo/users/${leaverUid}`))).exists();
    }, { leaverUid });
    t.eq(profile, false, 'the profile went with the account');
    await new Promise((r) => setTimeout(r, 1100));  // token times have one-second resolution
    await t.command(['user', 'add', '--data', t.dataDir, '--email', 'newcomer@demo.kelvari.test', '--password', t.password,
      '--uid', leaverUid, '--claims', JSON.stringify({ orgId: 'demo' })]);
    const status = await inPage(page, async ({ token, endpoint }) => {
      const response = await fetch(`http://${endpoint.host}:${endpoint.port}/v1/projects/${endpoint.projectId}/databases/(default)/documents:runQuery`, {
        method: 'POST', headers: { Authorization: `Bearer ${token}`, 'Content-Type': 'application/json' },
        body: JSON.stringify({ structuredQuery: { from: [{ collectionId: 'users' }] } }),
      });
      return response.status;
    }, { token: oldToken, endpoint: t.endpoint });
    t.eq(status, 401, 'the deleted account\'s token does not work for the new account of that uid');
  });
}
