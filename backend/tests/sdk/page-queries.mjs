// Queries described as plain data so tables can live in the driver:
//   { where: ['n', '<', 3] | ['and', f…] | ['or', f…], orderBy: [['n', 'desc']], limit, limitToLast,
//     startAt | startAfter | endAt | endBefore: [values…] }
// `buildQuery` runs in the page (it is passed as a function source).
export const buildQuerySource = `(db, base, spec, group) => {
  const F = fb.firestore;
  const field = (f) => (f === '__name__' ? F.documentId() : f);
  const filter = (w) => {
    if (w[0] === 'and') return F.and(...w.slice(1).map(filter));
    if (w[0] === 'or') return F.or(...w.slice(1).map(filter));
    return F.where(field(w[0]), w[1], kv.decode(w[2], db));
  };
  const parts = [];
  if (spec.where) parts.push(filter(spec.where));
  for (const [f, dir] of spec.orderBy ?? []) parts.push(F.orderBy(field(f), dir ?? 'asc'));
  for (const c of ['startAt', 'startAfter', 'endAt', 'endBefore'])
    if (spec[c]) parts.push(F[c](...spec[c].map((v) => kv.decode(v, db))));
  if (spec.limit) parts.push(F.limit(spec.limit));
  if (spec.limitToLast) parts.push(F.limitToLast(spec.limitToLast));
  const source = group ? F.collectionGroup(db, base) : F.collection(db, base);
  return F.query(source, ...parts);
}`;
