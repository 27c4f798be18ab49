// Manager statistics through the real firebase@12.19.0 web SDK in headless Chromium, against
// `kelvari-backend serve` with the demo organisation, which the backend publishes right after
// start: a manager reads their scope's documents and nothing else (no "global", no other team,
// no list, never the counters in stats/); the administrator reads "global"; a check-in must
// carry its author's own team.
// Usage: node manager_stats.mjs --backend build/kelvari-backend
import assert from 'node:assert/strict';
import { runSdkChecks } from '../../../tests/sdk/harness.mjs';

const password = 'demo-sdk-password';

async function main(session, check) {
  const port = session.backend.port;
  const { page } = await session.client();

  const results = await page.evaluate(async ({ port, password }) => {
    const { auth, firestore: fsdk } = fb;
    const { auth: a, db } = kv.clients.main;
    const failure = async (p) => { try { await p; return { ok: true }; } catch (e) { return { code: e.code, message: e.message }; } };
    const out = {};

    const weekOf = (date) => {
      const day = new Date(Date.UTC(date.getFullYear(), date.getMonth(), date.getDate()));
      const d = day.getUTCDay() || 7;
      const thursday = new Date(day.getTime() + (4 - d) * 86400000);
      const isoYear = thursday.getUTCFullYear();
      const week = Math.ceil(((thursday - Date.UTC(isoYear, 0, 1)) / 86400000 + 1) / 7);
      return { key: `${isoYear}-W${String(week).padStart(2, '0')}`, isoYear, week, weekStart: new Date(day.getTime() - (d - 1) * 86400000) };
    };
    const now = new Date();
    const current = weekOf(now);
    const last = weekOf(new Date(now.getTime() - 7 * 86400000)).key;
    const stats = (id) => fsdk.doc(db, `orgs/demo/managerStats/${id}`);

    await auth.signInWithEmailAndPassword(a, 'manager@demo.kelvari.test', password);
    let own = null;
    for (let i = 0; i < 300 && !own?.exists(); i++) {
      if (i > 0) await new Promise((r) => setTimeout(r, 100));
      own = await fsdk.getDoc(stats(`weekly_produit_${last}`));
    }
    out.ownScope = own.exists() ? { anonymised: own.data().isAnonymized, pulse: own.data().pulseScore } : null;
    out.ownChild = await failure(fsdk.getDoc(stats('pulse_developpement')));
    out.global = await failure(fsdk.getDoc(stats(`weekly_global_${last}`)));
    out.otherTeam = await failure(fsdk.getDoc(stats('analytics_ventes')));
    out.list = await failure(fsdk.getDocs(fsdk.collection(db, 'orgs/demo/managerStats')));
    out.counters = await failure(fsdk.getDoc(fsdk.doc(db, `orgs/demo/stats/published_${last}`)));
    out.inProgress = (await fsdk.getDoc(stats(`weekly_produit_${current.key}`))).exists();
    const withheld = await fsdk.getDoc(stats(`weekly_donnees_${last}`));
    out.withheld = withheld.exists() ? Object.keys(withheld.data()).sort() : null;
    await auth.signOut(a);

    await auth.signInWithEmailAndPassword(a, 'admin@demo.kelvari.test', password);
    out.adminGlobal = await failure(fsdk.getDoc(stats(`weekly_global_${last}`)));
    out.adminCounters = await failure(fsdk.getDocs(fsdk.collection(db, 'orgs/demo/stats')));
    await auth.signOut(a);

    await auth.signInWithEmailAndPassword(a, 'employee@demo.kelvari.test', password);
    const uid = a.currentUser.uid;
    out.employeeStats = await failure(fsdk.getDoc(stats('pulse_developpement')));
    const checkin = (serviceId) => fsdk.setDoc(fsdk.doc(db, `orgs/demo/checkins/${uid}_${current.key}`), {
      id: `${uid}_${current.key}`, orgId: 'demo', userId: uid, weekKey: current.key, year: current.isoYear, week: current.week,
      weekStart: fsdk.Timestamp.fromDate(current.weekStart), submittedAt: fsdk.serverTimestamp(), status: 'working',
      teamId: 'developpement', serviceId, version: 1,
      answers: { charge: 1, collaboration: 1, management: 1, engagement: 1, clarteAutonomie: 1 }, score: 1,
    });
    out.anotherTeam = await failure(checkin('ventes'));
    out.ownTeam = await failure(checkin('developpement'));
    return out;
  }, { port, password });

  const denied = (r) => { assert.equal(r.code, 'permission-denied', JSON.stringify(r)); };
  check('the manager reads their scope, published at start', () => {
    assert.ok(results.ownScope, 'no weekly document');
    assert.equal(results.ownScope.anonymised, false);
    assert.equal(typeof results.ownScope.pulse, 'number');
    assert.deepEqual(results.ownChild, { ok: true });
  });
  check('the manager reads neither global, another team, a list nor the counters', () => {
    denied(results.global);
    denied(results.otherTeam);
    denied(results.list);
    denied(results.counters);
  });
  check('the week in progress is not published', () => assert.equal(results.inProgress, false));
  check('a withheld team holds no figure', () =>
    assert.deepEqual(results.withheld, ['anonymityThreshold', 'isAnonymized', 'memberCount']));
  check('the administrator reads global, never the counters', () => {
    assert.deepEqual(results.adminGlobal, { ok: true });
    denied(results.adminCounters);
  });
  check('an employee reads no statistics', () => denied(results.employeeStats));
  check("a check-in carries its author's own team", () => {
    denied(results.anotherTeam);
    assert.deepEqual(results.ownTeam, { ok: true });
  });
}

await runSdkChecks({ seed: true, sandbox: false, env: { KELVARI_DEMO_PASSWORD: password } }, main);
