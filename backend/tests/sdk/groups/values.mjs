// Value round trip: what one client writes, another client (no shared cache) reads back the
// same, through the Write stream, storage and the Listen stream.
const deep = { l1: { l2: { l3: { l4: { l5: { leaf: 'bottom', n: [1, { x: 2 }] } } } } } };
const long = 'ab😀'.repeat(3000);

const VALUES = [
  ['null', null],
  ['true', true],
  ['false', false],
  ['zero', 0],
  ['negative int', -42],
  ['max safe int', Number.MAX_SAFE_INTEGER],
  ['min safe int', Number.MIN_SAFE_INTEGER],
  ['double', 1.5],
  ['tiny double', 5e-324],
  ['huge double', 1.7976931348623157e308],
  ['2^60 as double', 2 ** 60],
  ['NaN', { $num: 'NaN' }],
  ['Infinity', { $num: 'Infinity' }],
  ['-Infinity', { $num: '-Infinity' }],
  ['-0', { $num: '-0' }],
  ['empty string', ''],
  ['accents and CJK', 'é à ç 中文 ß'],
  ['astral characters', '😀 𝄞 🇫🇷 👩‍👩‍👧'],
  ['lone escapes', 'quote " backslash \\ tab \t newline \n nul-free \u0001'],
  ['long string', long],
  ['big int as string', '123456789012345678901234567890'],
  ['timestamp epoch', { $ts: [0, 0] }],
  ['timestamp micros', { $ts: [1700000000, 123456000] }],
  ['timestamp before 1970', { $ts: [-86400 * 365, 500000000] }],
  ['timestamp year 9999', { $ts: [253402300799, 999999000] }],
  ['date', { $date: Date.UTC(2026, 11, 20, 10, 15, 30, 250) }],
  ['bytes', { $bytes: 'AAEC/f7/' }],
  ['empty bytes', { $bytes: '' }],
  ['geo point', { $geo: [48.8566, 2.3522] }],
  ['reference', { $ref: 'sandbox/elsewhere/docs/target' }],
  ['empty array', []],
  ['mixed array', [1, 'two', null, true, { three: 3 }, { $ts: [1, 2000] }]],
  ['empty map', {}],
  ['odd keys', { 'a.b': 1, 'c d': 2, '😀': 3, '`tick`': 4, 'é': 5 }],
  ['nested', deep],
  ['vector', { $vec: [0.5, -1, 2.25] }],
];

export default async function values(t) {
  const writer = await t.client();
  const reader = await t.client();
  await t.signIn(writer.page, 'alice');
  await t.signIn(reader.page, 'bob');
  const base = `sandbox/${t.unique('values')}/docs`;

  // Write everything first (pipelined on the Write stream), then read each back.
  await writer.page.evaluate(async ({ base, rows }) => {
    const { db } = kv.clients.main;
    await Promise.all(rows.map(([name, value], i) =>
      fb.firestore.setDoc(fb.firestore.doc(db, `${base}/v${i}`), { name, value: kv.decode(value, db) })));
  }, { base, rows: VALUES });

  const expected = (v) => ('$date' in Object(v) ? { $ts: [Math.floor(v.$date / 1000), (v.$date % 1000) * 1e6] } : v);

  const read = await reader.page.evaluate(async ({ base, n }) => {
    const { db } = kv.clients.main;
    const out = [];
    for (let i = 0; i < n; i++) {
      const snap = await fb.firestore.getDoc(fb.firestore.doc(db, `${base}/v${i}`));
      out.push(snap.exists() ? kv.encode(snap.data().value) : 'missing');
    }
    return out;
  }, { base, n: VALUES.length });

  for (const [i, [name, value]] of VALUES.entries()) {
    await t.case(`round trip: ${name}`, async () => t.eq(read[i], expected(value)));
  }

  await t.case('round trip through a live query, all rows', async () => {
    const id = await reader.page.evaluate((base) => kv.listenQuery('main',
      (db) => fb.firestore.query(fb.firestore.collection(db, base)), { withData: true, metadata: true }), base);
    const first = await reader.page.waitForFunction((id) => kv.events(id).events.find((e) => !e.fromCache), id)
      .then((h) => h.jsonValue());
    const byName = Object.fromEntries(first.data.map((d) => [d.name, d.value]));
    for (const [name, value] of VALUES) t.eq(byName[name], expected(value), name);
    await reader.page.evaluate((id) => kv.stop(id), id);
  });
}
