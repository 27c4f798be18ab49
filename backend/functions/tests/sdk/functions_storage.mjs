// Callable functions and storage through the real firebase@12.19.0 web SDK in headless Chromium,
// against `kelvari-backend serve` on an ephemeral port, the page served from another port.
// Usage: node functions_storage.mjs --backend build/kelvari-backend
import assert from 'node:assert/strict';
import { runSdkChecks } from '../../../tests/sdk/harness.mjs';

const password = 'sdk-test-password';

async function main(session, check) {
  const port = session.backend.port;
  const { page } = await session.client();

  const results = await page.evaluate(async ({ port, password }) => {
    // The SDK modules and one client connected to the backend (auth, functions in europe-west1, storage).
    const { auth, functions, storage } = fb;
    const { auth: a, functions: f, storage: s } = kv.clients.main;
    const call = (name, data) => functions.httpsCallable(f, name)(data);
    const failure = async (p) => { try { await p; return { ok: true }; } catch (e) { return { code: e.code, message: e.message, details: e.details }; } };
    const out = {};

    // Callables without sign-in.
    out.echo = (await call('kelvariTestEcho', { a: 1, d: new Date(0), u: undefined, arr: [1, 2] })).data;
    out.notFound = await failure(call('noSuchFunction', {}));
    out.int64 = (await call('kelvariTestInt64', { n: 5 })).data;
    const statuses = ['CANCELLED', 'UNKNOWN', 'INVALID_ARGUMENT', 'DEADLINE_EXCEEDED', 'NOT_FOUND', 'ALREADY_EXISTS',
      'PERMISSION_DENIED', 'UNAUTHENTICATED', 'RESOURCE_EXHAUSTED', 'FAILED_PRECONDITION', 'ABORTED', 'OUT_OF_RANGE',
      'UNIMPLEMENTED', 'INTERNAL', 'UNAVAILABLE', 'DATA_LOSS'];
    out.errors = {};
    for (const status of statuses) out.errors[status] = await failure(call('kelvariTestFail', { status, message: 'nope', details: { why: status } }));
    out.resetUnknown = await failure(call('sendPasswordReset', { email: 'personne@o1.test' }));
    out.resetKnown = await failure(call('sendPasswordReset', { email: 'lea@o1.test' }));
    out.deleteSignedOut = await failure(call('deleteMyAccount', {}));

    // Signed in.
    await auth.signInWithEmailAndPassword(a, 'lea@o1.test', password);
    out.echoSignedIn = (await call('kelvariTestEcho', {})).data;

    // 1x1 PNG.
    const png = Uint8Array.from(atob('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg=='), (c) => c.charCodeAt(0));
    const avatar = storage.ref(s, 'orgs/o1/users/u-lea/avatar/avatar_1.png');
    const up = await storage.uploadBytes(avatar, png, { contentType: 'image/png', cacheControl: 'public, max-age=31536000', customMetadata: { k: 'v' } });
    out.multipart = { contentType: up.metadata.contentType, cacheControl: up.metadata.cacheControl, size: up.metadata.size, custom: up.metadata.customMetadata, fullPath: up.metadata.fullPath };
    const url = await storage.getDownloadURL(avatar);
    out.downloadUrl = url;
    out.img = await new Promise((resolve) => {
      const img = new Image();
      img.onload = () => resolve({ loaded: true, width: img.naturalWidth });
      img.onerror = () => resolve({ loaded: false });
      img.src = url;
    });

    const big = new Uint8Array(600 * 1024);
    for (let i = 0; i < big.length; i++) big[i] = i % 251;
    const progress = [];
    const task = storage.uploadBytesResumable(storage.ref(s, 'orgs/o1/teamGifts/g1/contributions/u-lea/big.bin'), big, { contentType: 'application/octet-stream' });
    await new Promise((resolve, reject) => task.on('state_changed', (snap) => progress.push(snap.bytesTransferred), reject, resolve));
    out.resumable = { progress, size: task.snapshot.metadata.size, total: task.snapshot.totalBytes };
    const back = new Uint8Array(await storage.getBytes(storage.ref(s, 'orgs/o1/teamGifts/g1/contributions/u-lea/big.bin')));
    out.resumableIntact = back.length === big.length && back.every((v, i) => v === big[i]);

    out.otherFolder = await failure(storage.uploadBytes(storage.ref(s, 'orgs/o1/users/u-paul/avatar/avatar_1.png'), png, { contentType: 'image/png' }));
    out.missing = await failure(storage.getDownloadURL(storage.ref(s, 'orgs/o1/users/u-lea/avatar/none.png')));

    out.deleted = await failure(call('deleteMyAccount', {}));
    await auth.signOut(a);
    out.signInAfterDelete = await failure(auth.signInWithEmailAndPassword(a, 'lea@o1.test', password));
    return out;
  }, { port, password });

  check('echo without sign-in', () => {
    assert.deepEqual(results.echo.data, { a: 1, d: '1970-01-01T00:00:00.000Z', u: null, arr: [1, 2] });
    assert.equal(results.echo.caller, null);
  });
  check('unknown function', () => assert.equal(results.notFound.code, 'functions/not-found'));
  check('Int64 values', () => {
    assert.equal(results.int64.small, 42);
    assert.equal(results.int64.negative, -7);
    assert.equal(results.int64.big, 2 ** 60);
    assert.deepEqual(results.int64.echo, { n: 5 });
  });
  for (const [status, r] of Object.entries(results.errors)) {
    check(`error ${status}`, () => {
      assert.equal(r.code, 'functions/' + status.toLowerCase().replaceAll('_', '-'));
      assert.match(r.message, /^nope/);
      assert.deepEqual(r.details, { why: status });
    });
  }
  check('password reset answers alike', () => {
    assert.deepEqual(results.resetUnknown, { ok: true });
    assert.deepEqual(results.resetKnown, { ok: true });
  });
  check('deleteMyAccount needs sign-in', () => assert.equal(results.deleteSignedOut.code, 'functions/unauthenticated'));
  check('caller from the ID token', () => assert.deepEqual(results.echoSignedIn.caller, { uid: 'u-lea', orgId: 'o1' }));
  check('multipart upload keeps metadata', () => {
    assert.deepEqual(results.multipart, { contentType: 'image/png', cacheControl: 'public, max-age=31536000', size: 70,
      custom: { k: 'v' }, fullPath: 'orgs/o1/users/u-lea/avatar/avatar_1.png' });
  });
  check('download URL loads in an <img> without sign-in', () => {
    assert.match(results.downloadUrl, new RegExp(`^http://127\\.0\\.0\\.1:${port}/v0/b/kelvari-local\\.appspot\\.com/o/orgs%2Fo1%2Fusers%2Fu-lea%2Favatar%2Favatar_1\\.png\\?alt=media&token=`));
    assert.deepEqual(results.img, { loaded: true, width: 1 });
  });
  check('resumable upload > 256 KiB with progress', () => {
    const p = results.resumable.progress;
    assert.equal(results.resumable.total, 614400);
    assert.equal(results.resumable.size, 614400);
    assert.ok(new Set(p.filter((v) => v > 0 && v < 614400)).size >= 1, `intermediate progress: ${p}`);
    assert.equal(p.at(-1), 614400);
    assert.ok(p.every((v, i) => i === 0 || v >= p[i - 1]), `monotonic: ${p}`);
    assert.ok(results.resumableIntact);
  });
  check('another member\'s folder is refused (403)', () => assert.equal(results.otherFolder.code, 'storage/unauthorized'));
  check('missing object (404)', () => assert.equal(results.missing.code, 'storage/object-not-found'));
  check('deleteMyAccount then the account is gone', () => {
    assert.deepEqual(results.deleted, { ok: true });
    assert.match(results.signInAfterDelete.code ?? '', /^auth\/(user-not-found|invalid-credential)$/);
  });
}

await runSdkChecks({
  users: [
    { uid: 'u-lea', email: 'lea@o1.test', password, claims: { orgId: 'o1' } },
    { uid: 'u-paul', email: 'paul@o1.test', password, claims: { orgId: 'o1' } },
  ],
}, main);
