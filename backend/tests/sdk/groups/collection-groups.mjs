// Collection-group queries: the same collection id under several parents at several depths,
// scoped to this run's subtree with the usual document-name range (which is also what lets
// access rules prove the query stays inside the sandbox).
import { runRows, seed } from './filters.mjs';

export default async function collectionGroups(t) {
  const { page } = await t.client();
  await t.signIn(page, 'alice');
  const root = `sandbox/${t.unique('cgroot')}`;
  const cg = t.unique('cg');
  await seed(page, root, {
    [`par/p1/${cg}/g1`]: { k: 1 }, [`par/p1/deeper/q/${cg}/g2`]: { k: 2 }, [`par/p2/${cg}/g3`]: { k: 1 },
    [`par/p3/${cg}-not/g4`]: { k: 1 }, [`par/${cg}`]: { k: 1 },
  });
  const reader = await t.client();
  await t.signIn(reader.page, 'bob');
  const inside = [['__name__', '>=', { $ref: root }], ['__name__', '<', { $ref: `${root}\uf8ff` }]];
  await runRows(t, reader.page, cg, [
    ['every parent', { where: ['and', ...inside] }, ['g1', 'g2', 'g3']],
    ['with a filter', { where: ['and', ...inside, ['k', '==', 1]] }, ['g1', 'g3']],
    ['ordered, limited', { where: ['and', ...inside], orderBy: [['k', 'desc']], limit: 1 }, ['g2'], true],
  ], true);
}
