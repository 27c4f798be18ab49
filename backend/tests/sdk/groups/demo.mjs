// The demo organisation as the pages meet it through the SDK and the access rules: run with
// --demo-data (the backend seeds it on first start, passwords from KELVARI_DEMO_PASSWORD).
const PROFILE_FIELDS = ['id', 'orgId', 'displayName', 'pseudo', 'firstName', 'lastName', 'email', 'photoURL',
  'photoPath', 'role', 'isManager', 'primaryServiceId', 'serviceIds', 'teamId', 'isActive', 'featuresSeen',
  'ruviRodos', 'updatedAt'];

const read = (page, what, arg) => page.evaluate(async ({ what, arg }) => {
  const F = fb.firestore;
  const { db, auth } = kv.clients.main;
  const uid = auth.currentUser.uid;
  try {
    switch (what) {
      case 'claims': return (await auth.currentUser.getIdTokenResult(true)).claims.orgId ?? null;
      case 'org': {
        const o = (await F.getDoc(F.doc(db, 'orgs/demo'))).data();
        return { name: o.name, moodDays: o.settings.moodDays, reward: o.ruvirodoSettings.weeklyReward };
      }
      case 'teams': {
        const s = await F.getDocs(F.collection(db, 'orgs/demo/services'));
        return s.docs.filter((d) => d.data().isActive !== false).length;
      }
      case 'profile': return Object.keys((await F.getDoc(F.doc(db, `orgs/demo/users/${uid}`))).data()).sort();
      case 'directory': return (await F.getDocs(F.query(F.collection(db, 'orgs/demo/users'), F.where('isActive', '==', true)))).size;
      case 'history': {
        const s = await F.getDocs(F.query(F.collection(db, 'orgs/demo/checkins'), F.where('userId', '==', uid),
          F.orderBy('weekStart', 'desc'), F.limit(24)));
        return s.docs.map((d) => d.data().weekKey);
      }
      case 'scope': return (await F.getDoc(F.doc(db, `orgs/demo/managerScopes/${uid}`))).data().allServiceIds.length;
      case 'wallet': return (await F.getDoc(F.doc(db, `orgs/demo/wallets/${uid}`))).data().pendingCelebration;
      default: return `unknown ${what}`;
    }
  } catch (e) {
    return kv.errorText(e);
  }
}, { what, arg });

export default async function demo(t) {
  const ACCOUNTS = [
    // [e-mail, checks]
    ['employee@demo.kelvari.test', async (p) => {
      t.eq(await read(p, 'claims'), 'demo', 'orgId claim');
      t.eq(await read(p, 'org'), { name: 'Kelvari Démo', moodDays: [1, 2, 3, 4, 5], reward: 80 });
      t.ok((await read(p, 'teams')) >= 6, 'at least 6 active teams');
      t.eq(await read(p, 'profile'), [...PROFILE_FIELDS, 'createdAt'].sort());
      t.ok((await read(p, 'directory')) >= 28, 'directory of active people');
      t.eq(await read(p, 'history'), [], 'no check-in history');
      t.eq(await read(p, 'wallet'), null, 'wallet without pending celebration');
    }],
    ['manager@demo.kelvari.test', async (p) => {
      t.ok((await read(p, 'scope')) >= 2, 'manager scope');
      const weeks = await read(p, 'history');
      t.ok(Array.isArray(weeks) && weeks.length >= 8, `history: ${weeks}`);
      t.ok(weeks.every((w) => /^\d{4}-W\d{2}$/.test(w)), `week keys: ${weeks}`);
      t.eq([...weeks].sort().reverse(), weeks, 'newest first');
    }],
    ['noorg@demo.kelvari.test', async (p) => {
      t.eq(await read(p, 'claims'), null, 'no orgId claim');
      t.eq(await read(p, 'org'), 'permission-denied');
    }],
  ];
  for (const [email, check] of ACCOUNTS) {
    await t.case(`demo: ${email}`, async () => {
      const { page } = await t.client();
      await t.signIn(page, email);
      await check(page);
    });
  }
}
