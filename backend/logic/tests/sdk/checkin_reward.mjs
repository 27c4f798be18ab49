// A weekly check-in end to end through the real firebase@12.19.0 web SDK in headless Chromium,
// against `kelvari-backend serve` with the demo organisation: the employee writes this week's
// check-in in a transaction as the check-in page does, and sees `ruviRodos` rise by 80 within a
// second, the celebration, the "weekly_reward" notification and a pulse; a second check-in,
// someone else's check-ins and a balance change are refused. A seeded colleague has a pulse
// from the start.
// Usage: node checkin_reward.mjs --backend build/kelvari-backend
import assert from 'node:assert/strict';
import { runSdkChecks } from '../../../tests/sdk/harness.mjs';

const password = 'demo-sdk-password';

async function main(session, check) {
  const port = session.backend.port;
  const { page } = await session.client();

  const results = await page.evaluate(async ({ port, password }) => {
    // The SDK modules and one client connected to the backend.
    const { auth, firestore: fsdk } = fb;
    const { auth: a, db } = kv.clients.main;
    const failure = async (p) => { try { await p; return { ok: true }; } catch (e) { return { code: e.code, message: e.message }; } };
    const out = {};

    // The week key of the local date, computed in UTC, as the check-in page does.
    const now = new Date();
    const day = new Date(Date.UTC(now.getFullYear(), now.getMonth(), now.getDate()));
    const d = day.getUTCDay() || 7;
    const thursday = new Date(day.getTime() + (4 - d) * 86400000);
    const isoYear = thursday.getUTCFullYear();
    const week = Math.ceil(((thursday - Date.UTC(isoYear, 0, 1)) / 86400000 + 1) / 7);
    const weekKey = `${isoYear}-W${String(week).padStart(2, '0')}`;
    const weekStart = new Date(day.getTime() - (d - 1) * 86400000);

    // A seeded colleague: a pulse from the first start.
    await auth.signInWithEmailAndPassword(a, 'lea.bernard@demo.kelvari.test', password);
    // (computed on the backend's timer thread right after start: allow it a few seconds)
    let leaPulse = null;
    for (let i = 0; i < 50 && !leaPulse?.exists(); i++) {
      if (i > 0) await new Promise((r) => setTimeout(r, 100));
      leaPulse = await fsdk.getDoc(fsdk.doc(db, `orgs/demo/users/${a.currentUser.uid}/engagement/current`));
    }
    out.seededPulse = leaPulse.exists() ? { level: leaPulse.data().level, score: leaPulse.data().moodScore } : null;
    await auth.signOut(a);

    await auth.signInWithEmailAndPassword(a, 'employee@demo.kelvari.test', password);
    const uid = a.currentUser.uid;
    out.uid = uid;
    const profileRef = fsdk.doc(db, `orgs/demo/users/${uid}`);
    const pulseRef = fsdk.doc(db, `orgs/demo/users/${uid}/engagement/current`);
    out.pulseBefore = (await fsdk.getDoc(pulseRef)).exists();

    // Watch the balance as the top bar does.
    const balances = [];
    let resolveRise;
    const rose = new Promise((resolve) => { resolveRise = resolve; });
    const stop = fsdk.onSnapshot(profileRef, (snap) => {
      balances.push({ at: performance.now(), value: snap.data()?.ruviRodos ?? 0 });
      if (balances.length > 1 && balances.at(-1).value !== balances[0].value) resolveRise();
    });
    while (balances.length === 0) await new Promise((r) => setTimeout(r, 20));

    const ref = fsdk.doc(db, `orgs/demo/checkins/${uid}_${weekKey}`);
    const answers = { charge: 5, collaboration: 4, management: 3, engagement: 4, clarteAutonomie: 2 };
    const submit = () => fsdk.runTransaction(db, async (tx) => {
      const existing = await tx.get(ref);
      if (existing.exists()) throw new Error('ALREADY_CHECKED_IN');
      tx.set(ref, {
        id: `${uid}_${weekKey}`, orgId: 'demo', userId: uid, weekKey, year: isoYear, week,
        weekStart: fsdk.Timestamp.fromDate(weekStart), submittedAt: fsdk.serverTimestamp(), status: 'working',
        teamId: 'developpement', serviceId: 'developpement', version: 1, answers, score: 18 / 5,
      });
    });
    const written = performance.now();
    out.first = await failure(submit());
    const committed = performance.now();
    await Promise.race([rose, new Promise((r) => setTimeout(r, 10000))]);
    stop();
    out.balanceBefore = balances[0].value;
    out.balanceAfter = balances.at(-1).value;
    out.riseMs = balances.length > 1 ? Math.round(balances.at(-1).at - committed) : null;
    out.transactionMs = Math.round(committed - written);
    out.second = await failure(submit());

    const walletRef = fsdk.doc(db, `orgs/demo/wallets/${uid}`);
    out.celebration = (await fsdk.getDoc(walletRef)).data()?.pendingCelebration ?? null;
    out.clearCelebration = await failure(fsdk.updateDoc(walletRef, { pendingCelebration: null }));
    out.raiseWallet = await failure(fsdk.updateDoc(walletRef, { balance: 99999 }));
    out.raiseBalance = await failure(fsdk.updateDoc(profileRef, { ruviRodos: 99999 }));

    const notes = await fsdk.getDocs(fsdk.query(fsdk.collection(db, `orgs/demo/users/${uid}/notifications`),
      fsdk.orderBy('createdAt', 'desc'), fsdk.limit(50)));
    out.notifications = notes.docs.map((n) => ({ id: n.id, type: n.data().type, title: n.data().title, isRead: n.data().isRead }));
    const reward = notes.docs.find((n) => n.data().type === 'weekly_reward');
    if (reward) {
      out.markRead = await failure(fsdk.updateDoc(reward.ref, { isRead: true, readAt: fsdk.serverTimestamp() }));
      out.editTitle = await failure(fsdk.updateDoc(reward.ref, { title: 'x' }));
    }
    const pulse = await fsdk.getDoc(pulseRef);
    out.pulseAfter = pulse.exists() ? { level: pulse.data().level, score: pulse.data().moodScore } : null;

    const history = await fsdk.getDocs(fsdk.query(fsdk.collection(db, 'orgs/demo/checkins'), fsdk.where('userId', '==', uid),
      fsdk.orderBy('weekStart', 'desc'), fsdk.limit(24)));
    out.ownHistory = history.size;
    out.othersHistory = await failure(fsdk.getDocs(fsdk.query(fsdk.collection(db, 'orgs/demo/checkins'),
      fsdk.where('userId', '==', 'demo-lea-bernard'))));
    out.allCheckins = await failure(fsdk.getDocs(fsdk.collection(db, 'orgs/demo/checkins')));
    out.pastWeek = await failure(fsdk.setDoc(fsdk.doc(db, `orgs/demo/checkins/${uid}_2020-W10`), {
      id: `${uid}_2020-W10`, orgId: 'demo', userId: uid, weekKey: '2020-W10', year: 2020, week: 10,
      weekStart: fsdk.Timestamp.fromDate(new Date(Date.UTC(2020, 2, 2))), submittedAt: fsdk.serverTimestamp(),
      status: 'sick', version: 1 }));
    return out;
  }, { port, password });

  const denied = (r) => { assert.equal(r.code, 'permission-denied'); assert.match(r.message, /permission/i); };

  check('a seeded colleague has a pulse at start', () => {
    assert.ok(results.seededPulse, 'no snapshot');
    assert.ok(['starter', 'explorer', 'engaged', 'consistent', 'driver', 'leader'].includes(results.seededPulse.level));
    assert.ok(results.seededPulse.score > 0);
  });
  check('no pulse before any activity', () => assert.equal(results.pulseBefore, false));
  check('the check-in transaction succeeds', () => assert.deepEqual(results.first, { ok: true }));
  check('ruviRodos rises by 80, seen live', () => {
    assert.equal(results.balanceAfter - results.balanceBefore, 80);
    assert.ok(results.riseMs !== null, 'the listener never saw the rise');
  });
  check('a second check-in this week is refused', () => assert.match(results.second.message ?? '', /ALREADY_CHECKED_IN/));
  check('celebration pending with the check-in', () => assert.deepEqual(results.celebration, { amount: 80, sources: ['checkin'] }));
  check('the owner clears the celebration, nothing else', () => {
    assert.deepEqual(results.clearCelebration, { ok: true });
    denied(results.raiseWallet);
    denied(results.raiseBalance);
  });
  check('weekly_reward notification, marked read only', () => {
    const reward = results.notifications.find((n) => n.type === 'weekly_reward');
    assert.ok(reward, JSON.stringify(results.notifications));
    assert.match(reward.title, /\+80 ɱ/);
    assert.equal(results.notifications.filter((n) => n.type === 'weekly_reward').length, 1);
    assert.deepEqual(results.markRead, { ok: true });
    denied(results.editTitle);
  });
  check('the pulse follows the check-in', () => assert.ok(results.pulseAfter && results.pulseAfter.score > 0));
  check('own history only', () => {
    assert.equal(results.ownHistory, 1);
    denied(results.othersHistory);
    denied(results.allCheckins);
  });
  check('a far past week cannot be collected', () => denied(results.pastWeek));

  console.log(`transaction ${results.transactionMs} ms, balance seen ${results.riseMs} ms after commit`);
}

// The demo organisation, seeded on first start, and the access rules as in production.
await runSdkChecks({ seed: true, sandbox: false, env: { KELVARI_DEMO_PASSWORD: password } }, main);
