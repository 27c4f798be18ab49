// The wall and team-gift rules through the real firebase@12.19.0 web SDK in headless Chromium,
// against `kelvari-backend serve` with the demo organisation: a post as the feed panel writes it
// is accepted, 141 characters or a name of the author's choosing are refused with
// "permission-denied"; a reaction toggles with its count; a comment counts; a team gift is
// activated and its beneficiary cannot read it before it is sent.
// Usage: node wall_rules.mjs --backend build/kelvari-backend
import assert from 'node:assert/strict';
import { runSdkChecks } from '../../../tests/sdk/harness.mjs';

const password = 'demo-sdk-password';

async function main(session, check) {
  const { page } = await session.client();
  const results = await page.evaluate(async ({ password }) => {
    const { auth, firestore: fsdk } = fb;
    const { auth: a, db } = kv.clients.main;
    const failure = async (p) => { try { await p; return { ok: true }; } catch (e) { return { code: e.code, message: e.message }; } };
    const out = {};

    await auth.signInWithEmailAndPassword(a, 'lucas.leroy@demo.kelvari.test', password);
    const lucas = a.currentUser.uid;
    await auth.signOut(a);
    await auth.signInWithEmailAndPassword(a, 'employee@demo.kelvari.test', password);
    const uid = a.currentUser.uid;
    const profile = (await fsdk.getDoc(fsdk.doc(db, `orgs/demo/users/${uid}`))).data();
    const post = (content, extra = {}) => ({
      orgId: 'demo', type: 'user_post', authorUid: uid, authorName: profile.displayName || 'Anonyme',
      authorPhotoURL: profile.photoURL ?? null, content, imageURL: null, imagePath: null, reactions: {}, reactionCounts: {},
      createdAt: fsdk.serverTimestamp(), updatedAt: fsdk.serverTimestamp(), ...extra,
    });
    const posts = fsdk.collection(db, 'orgs/demo/wallPosts');
    const ref = fsdk.doc(posts);
    out.post = await failure(fsdk.setDoc(ref, post('Bravo @Léa_Bernard !')));
    out.long = await failure(fsdk.setDoc(fsdk.doc(posts), post('a'.repeat(141))));
    out.exact = await failure(fsdk.setDoc(fsdk.doc(posts), post('é'.repeat(140))));
    out.spoofed = await failure(fsdk.setDoc(fsdk.doc(posts), post('Salut', { authorName: 'La direction' })));
    out.hidden = await failure(fsdk.setDoc(fsdk.doc(posts), post('Salut', { visibleToUids: [uid] })));

    const like = { 'reactions.❤️': fsdk.arrayUnion(uid), 'reactionCounts.❤️': fsdk.increment(1) };
    out.react = await failure(fsdk.updateDoc(ref, like));
    out.reactTwice = await failure(fsdk.updateDoc(ref, like));
    out.afterReact = (await fsdk.getDoc(ref)).data().reactionCounts;
    out.unreact = await failure(fsdk.updateDoc(ref, { 'reactions.❤️': fsdk.arrayRemove(uid), 'reactionCounts.❤️': fsdk.increment(-1) }));
    out.inflate = await failure(fsdk.updateDoc(ref, { 'reactionCounts.❤️': fsdk.increment(5) }));

    const comment = fsdk.doc(fsdk.collection(db, `orgs/demo/wallPosts/${ref.id}/comments`));
    out.comment = await failure(fsdk.setDoc(comment, {
      orgId: 'demo', parentType: 'post', parentId: ref.id, authorUid: uid, authorName: profile.displayName || 'Utilisateur',
      authorPhotoURL: profile.photoURL ?? null, content: 'Et encore bravo', createdAt: fsdk.serverTimestamp(),
    }));
    out.count = await failure(fsdk.updateDoc(ref, { commentCount: fsdk.increment(1) }));
    out.countTwo = await failure(fsdk.updateDoc(ref, { commentCount: fsdk.increment(2) }));
    out.seen = await failure(fsdk.setDoc(fsdk.doc(db, `orgs/demo/users/${uid}/meta/wallReadStatus`), { seen: { [ref.id]: 1 } }, { merge: true }));

    const deadline = fsdk.Timestamp.fromMillis(Date.now() + 7 * 86400000);
    const gift = fsdk.doc(fsdk.collection(db, 'orgs/demo/teamGifts'));
    out.teamGift = await failure(fsdk.setDoc(gift, {
      orgId: 'demo', organizerUid: uid, organizerName: '', organizerPhotoURL: null, beneficiaryUid: lucas,
      beneficiaryName: 'Lucas Leroy', beneficiaryPhotoURL: null, name: 'Pot de départ', occasionType: 'farewell',
      introMessage: 'On lui offre un souvenir', audienceType: 'organization', audienceServiceIds: [], audienceUserIds: [],
      targetUids: [], targetCount: 0, totalAmount: 0, contributionCount: 0, status: 'draft', deadline,
      reminderSent: false, sendProcessed: false, closedAt: null, sentAt: null,
      createdAt: fsdk.Timestamp.now(), updatedAt: fsdk.Timestamp.now(),
    }));
    let status = null;
    for (let i = 0; i < 50 && status !== 'active'; i++) {
      if (i) await new Promise((r) => setTimeout(r, 100));
      status = (await fsdk.getDoc(gift)).data()?.status;
    }
    out.activated = status;
    const mine = await fsdk.getDocs(fsdk.query(fsdk.collection(db, 'orgs/demo/teamGifts'), fsdk.where('targetUids', 'array-contains', uid),
      fsdk.orderBy('createdAt', 'desc'), fsdk.limit(100)));
    out.invited = mine.docs.some((d) => d.id === gift.id);
    out.teamGiftUpdate = await failure(fsdk.updateDoc(gift, { totalAmount: 1000 }));
    await auth.signOut(a);
    await auth.signInWithEmailAndPassword(a, 'lucas.leroy@demo.kelvari.test', password);
    out.beneficiaryRead = await failure(fsdk.getDoc(gift));
    return out;
  }, { password });

  const denied = (r) => assert.equal(r.code, 'permission-denied', JSON.stringify(r));
  check('a post as the feed panel writes it', () => assert.deepEqual(results.post, { ok: true }));
  check('140 accented characters pass, 141 are refused', () => {
    assert.deepEqual(results.exact, { ok: true });
    denied(results.long);
  });
  check('no name of the author\'s choosing, no visibleToUids', () => { denied(results.spoofed); denied(results.hidden); });
  check('one reaction a person; the count follows the list', () => {
    assert.deepEqual(results.react, { ok: true });
    denied(results.reactTwice);
    assert.deepEqual(results.afterReact, { '❤️': 1 });
    assert.deepEqual(results.unreact, { ok: true });
    denied(results.inflate);
  });
  check('a comment and its count', () => {
    assert.deepEqual(results.comment, { ok: true });
    assert.deepEqual(results.count, { ok: true });
    denied(results.countTwo);
    assert.deepEqual(results.seen, { ok: true });
  });
  check('a team gift is activated, the organiser invited', () => {
    assert.deepEqual(results.teamGift, { ok: true });
    assert.equal(results.activated, 'active');
    assert.equal(results.invited, true);
    denied(results.teamGiftUpdate);
  });
  check('the beneficiary cannot read it before it is sent', () => denied(results.beneficiaryRead));
}

await runSdkChecks({ seed: true, sandbox: false, env: { KELVARI_DEMO_PASSWORD: password } }, main);
