// Gifts, invitation reminders and the leaderboard through the real firebase@12.19.0 web SDK in
// headless Chromium, against `kelvari-backend serve` with the demo organisation and the access
// rules: employee@ (130 ɱ) gives Léa 15 ɱ and both balances follow; bad requests (amount 0, a
// 501-character message, to oneself, already "completed") are refused with permission-denied
// and move nothing; two gifts of 100 at once: one completes, one is refused, the balance drops
// by exactly 100; a private gift stays between its parties; a reminder goes once a day.
// Usage: node gifts.mjs --backend build/kelvari-backend
import assert from 'node:assert/strict';
import { runSdkChecks } from '../../../tests/sdk/harness.mjs';

const password = 'demo-sdk-password';

async function main(session, check) {
  const { page } = await session.client();

  const results = await page.evaluate(async ({ password }) => {
    const { auth, firestore: F, functions: Fn } = fb;
    const { auth: a, db, functions } = kv.clients.main;
    const failure = async (p) => { try { await p; return { ok: true }; } catch (e) { return { code: e.code, message: e.message }; } };
    const wait = (ms) => new Promise((r) => setTimeout(r, ms));
    const until = async (test, ms = 3000) => {
      for (const end = performance.now() + ms; performance.now() < end; await wait(20)) if (await test()) return true;
      return false;
    };
    const out = {};

    await auth.signInWithEmailAndPassword(a, 'employee@demo.kelvari.test', password);
    const me = a.currentUser.uid;
    const lea = 'demo-lea-bernard';
    const balance = async (uid) => (await F.getDoc(F.doc(db, `orgs/demo/users/${uid}`))).data().ruviRodos;
    const request = (fields = {}) => ({
      orgId: 'demo', senderUid: me, receiverUid: lea, amount: 15, message: 'Merci pour la relecture !', isPublic: true,
      status: 'pending', thanked: false, thankMessage: null, thankedAt: null, isRead: false, readAt: null,
      createdAt: F.serverTimestamp(), ...fields,
    });
    const gifts = F.collection(db, 'orgs/demo/gifts');
    out.start = { me: await balance(me), lea: await balance(lea) };

    // Léa's balance as her colleagues' pickers see it, live.
    const leaSeen = [];
    const stop = F.onSnapshot(F.doc(db, `orgs/demo/users/${lea}`), (s) => leaSeen.push({ at: performance.now(), v: s.data().ruviRodos }));
    await until(() => leaSeen.length > 0);
    const sent = performance.now();
    const ref = await F.addDoc(gifts, request());
    out.riseSeen = await until(() => leaSeen.at(-1).v === out.start.lea + 15, 10000);
    stop();
    out.riseMs = Math.round(leaSeen.at(-1).at - sent);
    await until(async () => (await F.getDoc(ref)).data().status !== 'pending');
    const gift = (await F.getDoc(ref)).data();
    out.gift = { status: gift.status, senderName: gift.senderName, receiverName: gift.receiverName };
    out.afterGift = { me: await balance(me), lea: await balance(lea) };
    const entry = await F.getDoc(F.doc(db, `orgs/demo/users/${me}/ledger/gift-${ref.id}`));
    out.ledger = entry.exists() ? { type: entry.data().type, source: entry.data().source, amount: entry.data().amount } : null;
    out.update = await failure(F.updateDoc(ref, { thanked: true }));

    // Bad requests: refused by the rules, nothing moves.
    out.bad = {
      zero: await failure(F.addDoc(gifts, request({ amount: 0 }))),
      long: await failure(F.addDoc(gifts, request({ message: 'a'.repeat(501) }))),
      self: await failure(F.addDoc(gifts, request({ receiverUid: me }))),
      completed: await failure(F.addDoc(gifts, request({ status: 'completed' }))),
      otherSender: await failure(F.addDoc(gifts, request({ senderUid: lea }))),
    };
    await wait(300);
    out.afterBad = { me: await balance(me), lea: await balance(lea) };

    // Two tabs send 100 each at once (115 ɱ left): one completes, one is refused.
    const race = await Promise.all([F.addDoc(gifts, request({ amount: 100 })), F.addDoc(gifts, request({ amount: 100, isPublic: false }))]);
    await until(async () => {
      const s = await Promise.all(race.map(async (r) => (await F.getDoc(r)).data().status));
      return s.every((x) => x !== 'pending');
    });
    out.race = await Promise.all(race.map(async (r) => {
      const d = (await F.getDoc(r)).data();
      return { status: d.status, reason: d.refusalReason ?? null };
    }));
    out.afterRace = { me: await balance(me), lea: await balance(lea) };
    const refused = race.find((_, i) => out.race[i].status === 'refused');
    if (refused) {
      await until(async () => (await F.getDoc(F.doc(db, `orgs/demo/users/${me}/notifications/gift-refused-${refused.id}`))).exists());
      const n = await F.getDoc(F.doc(db, `orgs/demo/users/${me}/notifications/gift-refused-${refused.id}`));
      out.refusedNote = n.exists() ? { type: n.data().type, body: n.data().body } : null;
    }
    const privateGift = race[1];

    // What a member reads: the Zuzadozu, their own history; not every gift at once.
    out.wall = await failure(F.getDocs(F.query(gifts, F.where('isPublic', '==', true), F.where('status', '==', 'completed'),
      F.orderBy('createdAt', 'desc'), F.limit(50))));
    out.wallSize = (await F.getDocs(F.query(gifts, F.where('isPublic', '==', true), F.where('status', '==', 'completed'),
      F.orderBy('createdAt', 'desc'), F.limit(50)))).size;
    out.mine = (await F.getDocs(F.query(gifts, F.where('status', '==', 'completed'), F.where('senderUid', '==', me),
      F.orderBy('createdAt', 'desc'), F.limit(50)))).size;
    out.everything = await failure(F.getDocs(gifts));

    // Invitations as the picker reads them, and a reminder.
    const open = await failure(F.getDocs(F.query(F.collection(db, 'orgs/demo/invitations'), F.where('status', 'in', ['pending', 'expired']))));
    out.invitations = open.ok ? (await F.getDocs(F.query(F.collection(db, 'orgs/demo/invitations'),
      F.where('status', 'in', ['pending', 'expired'])))).size : open;
    const remind = Fn.httpsCallable(functions, 'resendInvitation');
    out.remind = await failure(remind({ orgId: 'demo', invitationId: 'demo-inv-margaux-lemoine', customMessage: 'On t’attend !' }));
    out.remindAgain = await failure(remind({ orgId: 'demo', invitationId: 'demo-inv-margaux-lemoine' }));
    out.remindAccepted = await failure(remind({ orgId: 'demo', invitationId: 'demo-inv-lea-bernard' }));

    // The leaderboard, refreshed on demand.
    const refresh = Fn.httpsCallable(functions, 'refreshMonthlyLeaderboard');
    out.refresh = (await refresh({ orgId: 'demo' })).data;
    const month = `${new Date().getFullYear()}-${String(new Date().getMonth() + 1).padStart(2, '0')}`;
    const board = await F.getDoc(F.doc(db, `orgs/demo/leaderboards/monthly_${month}`));
    out.board = board.exists() ? { size: board.data().individual.length, teams: board.data().teams.length } : null;
    await auth.signOut(a);

    // Léa: the celebration, the notification; someone else does not see the private gift.
    await auth.signInWithEmailAndPassword(a, 'lea.bernard@demo.kelvari.test', password);
    out.leaCelebration = (await F.getDoc(F.doc(db, `orgs/demo/wallets/${lea}`))).data().pendingCelebration;
    const note = await F.getDoc(F.doc(db, `orgs/demo/users/${lea}/notifications/gift-received-${ref.id}`));
    out.leaNote = note.exists() ? { type: note.data().type, title: note.data().title } : null;
    await auth.signOut(a);
    await auth.signInWithEmailAndPassword(a, 'hugo.petit@demo.kelvari.test', password);
    out.thirdParty = await failure(F.getDoc(privateGift));
    out.hugoCelebration = (await F.getDoc(F.doc(db, 'orgs/demo/wallets/demo-hugo-petit'))).data().pendingCelebration;
    await auth.signOut(a);
    return out;
  }, { password });

  const denied = (r) => { assert.equal(r.code, 'permission-denied', JSON.stringify(r)); };

  check('employee@ starts at 130 ɱ', () => assert.equal(results.start.me, 130));
  check('the gift completes, names filled', () => {
    assert.equal(results.gift.status, 'completed');
    assert.equal(results.gift.senderName, 'Cam');
    assert.equal(results.gift.receiverName, 'Léa B.');
  });
  check('both balances move by 15, the receiver\'s seen live', () => {
    assert.equal(results.afterGift.me, results.start.me - 15);
    assert.equal(results.afterGift.lea, results.start.lea + 15);
    assert.ok(results.riseSeen, 'the receiver\'s listener never saw the new balance');
  });
  check('ledger entry gift-{id}', () => assert.deepEqual(results.ledger, { type: 'transfer_out', source: 'gift', amount: 15 }));
  check('no member updates a gift', () => denied(results.update));
  check('bad requests are refused and move nothing', () => {
    for (const r of Object.values(results.bad)) denied(r);
    assert.deepEqual(results.afterBad, results.afterGift);
  });
  check('two gifts of 100 at once: one completes, one is refused', () => {
    assert.deepEqual(results.race.map((r) => r.status).sort(), ['completed', 'refused']);
    assert.equal(results.race.find((r) => r.status === 'refused').reason, 'Solde insuffisant');
    assert.equal(results.afterRace.me, results.afterGift.me - 100);
    assert.equal(results.afterRace.lea, results.afterGift.lea + 100);
  });
  check('the sender is told of the refusal', () => {
    assert.equal(results.refusedNote?.type, 'gift_refused');
    assert.match(results.refusedNote.body, /Solde insuffisant/);
  });
  check('the Zuzadozu and one\'s own gifts are readable, not every gift', () => {
    assert.deepEqual(results.wall, { ok: true });
    assert.ok(results.wallSize > 10, `${results.wallSize}`);
    assert.ok(results.mine >= 2, `${results.mine}`);
    denied(results.everything);
  });
  check('the receiver gets the celebration and the notification', () => {
    assert.equal(results.leaCelebration?.sources?.includes('gift'), true, JSON.stringify(results.leaCelebration));
    assert.equal(results.leaNote?.type, 'gift_received');
    assert.match(results.leaNote.title, /Cam t'a offert 15 ɱ/);
  });
  check('a private gift stays between its parties', () => denied(results.thirdParty));
  check('Hugo\'s seeded celebration waits on his wallet', () => assert.deepEqual(results.hugoCelebration, { amount: 15, sources: ['gift'] }));
  check('open invitations are listed', () => assert.equal(results.invitations, 4));
  check('a reminder once, then resource-exhausted', () => {
    assert.deepEqual(results.remind, { ok: true });
    assert.equal(results.remindAgain.code, 'functions/resource-exhausted');
    assert.equal(results.remindAccepted.code, 'functions/failed-precondition');
  });
  check('the month\'s leaderboard is rebuilt on demand', () => {
    assert.equal(results.refresh.success, true);
    assert.ok(results.board && results.board.size > 10 && results.board.teams > 3, JSON.stringify(results.board));
  });
  console.log(`receiver's balance seen ${results.riseMs} ms after the gift was written`);
}

await runSdkChecks({ seed: true, sandbox: false, env: { KELVARI_DEMO_PASSWORD: password } }, main);
