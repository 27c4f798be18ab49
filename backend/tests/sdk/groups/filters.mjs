// Filter table: every operator against fields that are missing, null or of another type,
// composite AND/OR, key filters, ordering across types, and the server's
// own count for each row (so a server that selects wrongly cannot hide behind the client's
// re-filtering).
import { buildQuerySource } from '../page-queries.mjs';

const ITEMS = {
  d01: { n: 1, tag: 'x', arr: [1, 2] },
  d02: { n: 2.5, tag: 'y', arr: [2, 'b'] },
  d03: { n: 3, tag: 'x', arr: [] },
  d04: { n: null, arr: [null] },
  d05: { tag: 'x', arr: [1] },
  d06: { n: '3', tag: 'y' },
  d07: { n: true },
  d08: { n: [1, 2] },
  d09: { n: { m: 1 } },
  d10: { n: 0 },
  d11: { n: { $ts: [10, 0] } },
  d12: { n: -1, tag: 'z' },
  d13: { n: '' },
  d14: { n: false },
};

const ALL_WITH_N = ['d01', 'd02', 'd03', 'd04', 'd06', 'd07', 'd08', 'd09', 'd10', 'd11', 'd12', 'd13', 'd14'];
const without = (...ids) => ALL_WITH_N.filter((id) => id !== 'd04' && !ids.includes(id));

// [name, query spec, expected ids, ordered?]
const ROWS = [
  ['== int', { where: ['n', '==', 1] }, ['d01']],
  ['== matches numbers only, not "3"', { where: ['n', '==', 3] }, ['d03']],
  ['== string', { where: ['n', '==', '3'] }, ['d06']],
  ['== null', { where: ['n', '==', null] }, ['d04']],
  ['== array', { where: ['n', '==', [1, 2]] }, ['d08']],
  ['== map', { where: ['n', '==', { m: 1 }] }, ['d09']],
  ['!= null: present and not null', { where: ['n', '!=', null] }, without()],
  ['!= 1: any other type too, never missing or null', { where: ['n', '!=', 1] }, without('d01')],
  ['< 3: numbers only', { where: ['n', '<', 3] }, ['d01', 'd02', 'd10', 'd12']],
  ['<= 2.5', { where: ['n', '<=', 2.5] }, ['d01', 'd02', 'd10', 'd12']],
  ['> 0', { where: ['n', '>', 0] }, ['d01', 'd02', 'd03']],
  ['>= 0 (int vs double)', { where: ['n', '>=', 0.0] }, ['d01', 'd02', 'd03', 'd10']],
  ['> "": strings only', { where: ['n', '>', ''] }, ['d06']],
  ['>= ""', { where: ['n', '>=', ''] }, ['d06', 'd13']],
  ['< true: booleans only', { where: ['n', '<', true] }, ['d14']],
  ['> timestamp', { where: ['n', '>', { $ts: [0, 0] }] }, ['d11']],
  ['in mixed types', { where: ['n', 'in', [1, '3', false]] }, ['d01', 'd06', 'd14']],
  ['not-in', { where: ['n', 'not-in', [1, 3, '3']] }, without('d01', 'd03', 'd06')],
  ['array-contains', { where: ['arr', 'array-contains', 2] }, ['d01', 'd02']],
  ['array-contains on an empty array and non-arrays', { where: ['arr', 'array-contains', 'b'] }, ['d02']],
  ['array-contains-any', { where: ['arr', 'array-contains-any', [1, 'b']] }, ['d01', 'd02', 'd05']],
  ['AND', { where: ['and', ['tag', '==', 'x'], ['n', '>=', 1]] }, ['d01', 'd03']],
  ['OR', { where: ['or', ['n', '==', 1], ['tag', '==', 'y']] }, ['d01', 'd02', 'd06']],
  ['OR of AND', { where: ['or', ['and', ['tag', '==', 'x'], ['n', '>', 1]], ['n', '==', -1]] }, ['d03', 'd12']],
  ['AND of OR', { where: ['and', ['or', ['n', '==', 3], ['tag', '==', 'y']], ['n', 'not-in', [2.5]]] }, ['d03', 'd06']],
  ['two inequality fields', { where: ['and', ['n', '>', 0], ['tag', '>', 'x']] }, ['d02']],
  ['key >', { where: ['__name__', '>', { $ref: '@/d11' }] }, ['d12', 'd13', 'd14'], true],
  ['key in', { where: ['__name__', 'in', [{ $ref: '@/d01' }, { $ref: '@/d05' }]] }, ['d01', 'd05']],
  ['order across types (missing excluded)', { orderBy: [['n']] },
    ['d04', 'd14', 'd07', 'd12', 'd10', 'd01', 'd02', 'd03', 'd11', 'd13', 'd06', 'd08', 'd09'], true],
  ['order desc + limit', { orderBy: [['n', 'desc']], limit: 3 }, ['d09', 'd08', 'd06'], true],
  ['filter + order + limit', { where: ['tag', '==', 'x'], orderBy: [['n']], limit: 2 }, ['d01', 'd03'], true],
  ['limitToLast', { where: ['n', '>=', 0], orderBy: [['n']], limitToLast: 2 }, ['d02', 'd03'], true],
  ['implicit order by key', { where: ['tag', '==', 'x'] }, ['d01', 'd03', 'd05'], true],
];

const NAN_ITEMS = { e1: { n: { $num: 'NaN' } }, e2: { n: 1 }, e3: { n: null }, e4: {}, e5: { n: 'x' } };
const NAN_ROWS = [
  ['== NaN', { where: ['n', '==', { $num: 'NaN' }] }, ['e1']],
  ['!= NaN', { where: ['n', '!=', { $num: 'NaN' }] }, ['e2', 'e5']],
  ['NaN orders first among numbers', { orderBy: [['n']] }, ['e3', 'e1', 'e2', 'e5'], true],
];

function resolveRefs(value, base) {
  if (Array.isArray(value)) return value.map((v) => resolveRefs(v, base));
  if (value && typeof value === 'object') {
    if (typeof value.$ref === 'string' && value.$ref.startsWith('@/')) return { $ref: `${base}/${value.$ref.slice(2)}` };
    return Object.fromEntries(Object.entries(value).map(([k, v]) => [k, resolveRefs(v, base)]));
  }
  return value;
}

export async function seed(page, base, items) {
  await page.evaluate(async ({ base, items }) => {
    const { db } = kv.clients.main;
    const batch = fb.firestore.writeBatch(db);
    for (const [id, data] of Object.entries(items)) batch.set(fb.firestore.doc(db, `${base}/${id}`), kv.decode(data, db));
    await batch.commit();
  }, { base, items });
}

export async function runRows(t, reader, base, rows, group = false) {
  for (const [name, rawSpec, expected, ordered] of rows) {
    await t.case(`filter: ${name}${group ? ' (collection group)' : ''}`, async () => {
      const spec = resolveRefs(rawSpec, base);
      const got = await reader.evaluate(async ({ base, spec, src, group }) => {
        const build = eval(src);
        const q = build(kv.clients.main.db, base, spec, group);
        const snap = await fb.firestore.getDocs(q);
        let count = null;
        if (!spec.limitToLast) count = (await fb.firestore.getCountFromServer(q)).data().count;
        return { ids: snap.docs.map((d) => d.id), count };
      }, { base, spec, src: buildQuerySource, group });
      const ids = ordered ? got.ids : [...got.ids].sort();
      t.eq(ids, ordered ? expected : [...expected].sort(), 'documents');
      if (got.count !== null) t.eq(got.count, expected.length, 'server count');
    });
  }
}

export default async function filters(t) {
  const { page } = await t.client();
  await t.signIn(page, 'alice');
  const root = `sandbox/${t.unique('filters')}`;
  const base = `${root}/items`;
  await seed(page, base, ITEMS);
  await seed(page, `${root}/nan`, NAN_ITEMS);
  // A second client with an empty cache, so every answer comes from the server.
  const reader = await t.client();
  await t.signIn(reader.page, 'bob');
  await runRows(t, reader.page, base, ROWS);
  await runRows(t, reader.page, `${root}/nan`, NAN_ROWS);
}
