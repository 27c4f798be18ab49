// The page side of the SDK suite (and of every SDK test in the tree): the real SDK modules
// (`window.fb`: app, auth, firestore, functions, storage) and a few helpers
// (`window.kv`) the driver calls through page.evaluate: named clients, a tagged JSON form of
// Firestore values (so tables can live in the driver and results can be compared there), and
// recorders for listener snapshots.
import * as app from 'firebase/app';
import * as auth from 'firebase/auth';
import * as firestore from 'firebase/firestore';
import * as functions from 'firebase/functions';
import * as storage from 'firebase/storage';

const {
  Timestamp, Bytes, GeoPoint, DocumentReference, VectorValue, doc, vector,
} = firestore;

const clients = {};

// One SDK client per name, every product pointed at the backend (functions in europe-west1).
function init({ host, port, projectId, apiKey, storageBucket, longPolling, names }) {
  for (const name of names) {
    if (clients[name]) continue;
    const bucket = storageBucket ?? `${projectId}.appspot.com`;
    const a = app.initializeApp({ apiKey, projectId, storageBucket: bucket, appId: '1:1:web:sdk', authDomain: undefined }, name);
    const au = auth.initializeAuth(a, { persistence: [auth.indexedDBLocalPersistence] });
    auth.connectAuthEmulator(au, `http://${host}:${port}`, { disableWarnings: true });
    const db = firestore.initializeFirestore(a, { experimentalForceLongPolling: longPolling });
    firestore.connectFirestoreEmulator(db, host, port);
    const fn = functions.getFunctions(a, 'europe-west1');
    functions.connectFunctionsEmulator(fn, host, port);
    const st = storage.getStorage(a);
    storage.connectStorageEmulator(st, host, port);
    clients[name] = { app: a, auth: au, db, functions: fn, storage: st };
  }
}

// Driver values → SDK values. Tags: {$ts:[s,ns]}, {$bytes:b64}, {$geo:[lat,lng]}, {$ref:path},
// {$num:"NaN"|"Infinity"|"-Infinity"|"-0"}, {$vec:[…]}, {$date:ms}.
function decode(v, db) {
  if (Array.isArray(v)) return v.map((x) => decode(x, db));
  if (v === null || typeof v !== 'object') return v;
  if ('$ts' in v) return new Timestamp(v.$ts[0], v.$ts[1]);
  if ('$bytes' in v) return Bytes.fromBase64String(v.$bytes);
  if ('$geo' in v) return new GeoPoint(v.$geo[0], v.$geo[1]);
  if ('$ref' in v) return doc(db, v.$ref);
  if ('$num' in v) return { NaN, Infinity, '-Infinity': -Infinity, '-0': -0 }[v.$num];
  if ('$vec' in v) return vector(v.$vec);
  if ('$date' in v) return new Date(v.$date);
  return Object.fromEntries(Object.entries(v).map(([k, x]) => [k, decode(x, db)]));
}

// SDK values → the tagged form (dates come back as timestamps).
function encode(v) {
  if (Array.isArray(v)) return v.map(encode);
  if (typeof v === 'number') {
    if (Number.isNaN(v)) return { $num: 'NaN' };
    if (v === Infinity) return { $num: 'Infinity' };
    if (v === -Infinity) return { $num: '-Infinity' };
    if (Object.is(v, -0)) return { $num: '-0' };
    return v;
  }
  if (v === null || typeof v !== 'object') return v;
  if (v instanceof Timestamp) return { $ts: [v.seconds, v.nanoseconds] };
  if (v instanceof Bytes) return { $bytes: v.toBase64() };
  if (v instanceof GeoPoint) return { $geo: [v.latitude, v.longitude] };
  if (v instanceof DocumentReference) return { $ref: v.path };
  if (v instanceof VectorValue) return { $vec: v.toArray() };
  return Object.fromEntries(Object.entries(v).map(([k, x]) => [k, encode(x)]));
}

// Listener recorders: every snapshot as {ids, fromCache, pending, changes, data?} in order.
const recorders = {};
let nextRecorder = 1;

function listenQuery(name, buildQuery, options = {}) {
  const { db } = clients[name];
  const q = buildQuery(db);
  const id = nextRecorder++;
  const rec = { events: [], errors: [] };
  recorders[id] = rec;
  rec.unsubscribe = firestore.onSnapshot(q, { includeMetadataChanges: !!options.metadata }, (snap) => {
    rec.events.push({
      ids: snap.docs.map((d) => d.id),
      fromCache: snap.metadata.fromCache,
      pending: snap.metadata.hasPendingWrites,
      changes: snap.docChanges().map((c) => `${c.type}:${c.doc.id}`),
      data: options.withData ? snap.docs.map((d) => encode(d.data({ serverTimestamps: 'estimate' }))) : undefined,
    });
  }, (e) => rec.errors.push(`${e.code}: ${e.message}`));
  return id;
}

function listenDoc(name, path, options = {}) {
  const { db } = clients[name];
  const id = nextRecorder++;
  const rec = { events: [], errors: [] };
  recorders[id] = rec;
  rec.unsubscribe = firestore.onSnapshot(doc(db, path), { includeMetadataChanges: !!options.metadata }, (snap) => {
    rec.events.push({
      exists: snap.exists(),
      fromCache: snap.metadata.fromCache,
      pending: snap.metadata.hasPendingWrites,
      data: snap.exists() ? encode(snap.data({ serverTimestamps: 'estimate' })) : null,
    });
  }, (e) => rec.errors.push(`${e.code}: ${e.message}`));
  return id;
}

function events(id) {
  const rec = recorders[id];
  return { events: rec.events, errors: rec.errors };
}

function stop(id) {
  recorders[id]?.unsubscribe?.();
  delete recorders[id];
}

function errorText(e) {
  return e && e.code ? e.code : String(e && e.message ? e.message : e);
}

window.fb = { app, auth, firestore, functions, storage };
window.kv = { init, clients, decode, encode, listenQuery, listenDoc, events, stop, errorText };
window.fbReady = true;
