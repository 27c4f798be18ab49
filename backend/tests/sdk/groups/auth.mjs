// Auth lifecycle as the app lives it: sign-in and its refusals, the session surviving a page
// reload and a backend restart, claim changes reaching a forced token refresh, sign-out.
export default async function auth(t) {
  const { page } = await t.client();

  const signInAttempt = (email, password) => page.evaluate(async ({ email, password }) => {
    try {
      const cred = await fb.auth.signInWithEmailAndPassword(kv.clients.main.auth, email, password);
      return `ok:${cred.user.uid}`;
    } catch (e) {
      return kv.errorText(e);
    }
  }, { email, password });

  const refusals = [
    { name: 'wrong password', email: t.users.bob.email, password: 'nope-nope', codes: ['auth/wrong-password', 'auth/invalid-credential'] },
    { name: 'unknown e-mail', email: 'nobody@sdk.kelvari.test', password: t.password, codes: ['auth/user-not-found', 'auth/invalid-credential'] },
    { name: 'malformed e-mail', email: 'not-an-address', password: t.password, codes: ['auth/invalid-email'] },
  ];
  for (const r of refusals) {
    await t.case(`sign-in refused: ${r.name}`, async () => {
      const got = await signInAttempt(r.email, r.password);
      t.ok(r.codes.includes(got), `got ${got}, expected one of ${r.codes.join(', ')}`);
    });
  }

  await t.case('sign-in with the right password, claims in the token', async () => {
    t.eq(await signInAttempt(t.users.alice.email.toUpperCase(), t.password), `ok:${t.users.alice.uid}`);
    const claims = await page.evaluate(async () => (await kv.clients.main.auth.currentUser.getIdTokenResult()).claims);
    t.eq(claims.orgId, 'sdk');
    t.eq(claims.email, t.users.alice.email);
  });

  await t.case('reload restores the session from IndexedDB', async () => {
    await page.reload();
    await page.waitForFunction(() => window.fbReady === true);
    await t.initClients(page);
    const uid = await page.evaluate(async () => {
      await kv.clients.main.auth.authStateReady();
      return kv.clients.main.auth.currentUser?.uid ?? null;
    });
    t.eq(uid, t.users.alice.uid);
  });

  await t.case('backend restart keeps the session (refresh token persisted)', async () => {
    await t.restartBackend();
    await page.reload();
    await page.waitForFunction(() => window.fbReady === true);
    await t.initClients(page);
    const result = await page.evaluate(async () => {
      const a = kv.clients.main.auth;
      await a.authStateReady();
      if (!a.currentUser) return 'signed out';
      const token = await a.currentUser.getIdToken(true);
      return token.split('.').length === 3 ? a.currentUser.uid : 'bad token';
    });
    t.eq(result, t.users.alice.uid);
  });

  await t.case('forced refresh sees claims changed on the command line', async () => {
    await t.command(['user', 'set-claims', '--data', t.dataDir, '--email', t.users.alice.email,
      '--claims', JSON.stringify({ orgId: 'other-org', extra: true })]);
    const claims = await page.evaluate(async () => (await kv.clients.main.auth.currentUser.getIdTokenResult(true)).claims);
    t.eq([claims.orgId, claims.extra], ['other-org', true]);
    await t.command(['user', 'set-claims', '--data', t.dataDir, '--email', t.users.alice.email,
      '--claims', JSON.stringify({ orgId: 'sdk' })]);
  });

  await t.case('sign-out forgets the session, also after a reload', async () => {
    await page.evaluate(() => fb.auth.signOut(kv.clients.main.auth));
    await page.reload();
    await page.waitForFunction(() => window.fbReady === true);
    await t.initClients(page);
    const uid = await page.evaluate(async () => {
      await kv.clients.main.auth.authStateReady();
      return kv.clients.main.auth.currentUser?.uid ?? null;
    });
    t.eq(uid, null);
  });

  await t.case('repeated failures for one account answer too-many-requests', async () => {
    let last = '';
    for (let i = 0; i < 12 && last !== 'auth/too-many-requests'; i++) last = await signInAttempt(t.users.carol.email, `bad-${i}`);
    t.eq(last, 'auth/too-many-requests');
  });
}
