// Running queries and aggregations on the store.
#include <algorithm>
#include <limits>

#include "query_internal.h"

namespace kelvari::fs {
namespace {

// The filters every result must pass: the members of a top-level AND (nested ANDs flattened).
void conjuncts(const Filter& f, std::vector<const Filter*>& out) {
  if (f.kind == Filter::Kind::composite && f.composite_op == CompositeOp::and_) {
    for (const auto& c : f.filters) conjuncts(c, out);
  } else {
    out.push_back(&f);
  }
}

// Most selective first: a plain equality, then array membership, then the list forms.
int lookup_rank(const Filter& f) {
  if (f.field.is_key()) return -1;
  if (f.kind == Filter::Kind::unary) return f.unary_op == UnaryOp::is_null || f.unary_op == UnaryOp::is_nan ? 0 : -1;
  if (f.kind != Filter::Kind::field) return -1;
  switch (f.op) {
    case FieldOp::equal: return 0;
    case FieldOp::array_contains: return 1;
    case FieldOp::in: return 2;
    case FieldOp::array_contains_any: return 3;
    default: return -1;
  }
}

std::optional<IndexLookup> choose_lookup(const std::vector<const Filter*>& filters) {
  const Filter* best = nullptr;
  for (const Filter* f : filters) {
    const int r = lookup_rank(*f);
    if (r >= 0 && (!best || r < lookup_rank(*best))) best = f;
  }
  if (!best) return std::nullopt;
  IndexLookup lookup;
  lookup.field = best->field;
  if (best->kind == Filter::Kind::unary) {
    lookup.values = {best->unary_op == UnaryOp::is_null ? Value::null() : Value::number(std::numeric_limits<double>::quiet_NaN())};
    return lookup;
  }
  switch (best->op) {
    case FieldOp::equal: lookup.values = {best->value}; break;
    case FieldOp::array_contains:
      lookup.kind = IndexLookup::Kind::array_contains;
      lookup.values = {best->value};
      break;
    case FieldOp::in: lookup.values = best->value.as_array(); break;
    default:
      lookup.kind = IndexLookup::Kind::array_contains;
      lookup.values = best->value.as_array();
      break;
  }
  return lookup;
}

// Documents named by a `__name__ ==` or `__name__ IN` conjunct: read directly.
std::optional<std::vector<ResourcePath>> key_candidates(const std::vector<const Filter*>& filters) {
  for (const Filter* f : filters) {
    if (f->kind != Filter::Kind::field || !f->field.is_key()) continue;
    std::vector<Value> names;
    if (f->op == FieldOp::equal) names = {f->value};
    else if (f->op == FieldOp::in) names = f->value.as_array();
    else continue;
    std::vector<ResourcePath> out;
    for (const auto& n : names) {
      if (n.type() != Value::Type::reference) continue;
      auto p = ResourcePath::parse(n.as_string());
      if (p && p->is_document()) out.push_back(std::move(p).value());
    }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
  }
  return std::nullopt;
}

// Store order equals the query order when the query is ordered by name only, ascending, within
// one collection: then reading can stop as soon as the window is full.
bool store_order_is_query_order(const Query& q, const std::vector<OrderBy>& order, const std::optional<IndexLookup>& lookup) {
  return order.size() == 1 && !order[0].descending && !q.all_descendants && (!lookup || lookup->values.size() == 1);
}

}  // namespace

Result<QueryResult> run_query(DocumentStore& store, const Query& q, const ReadOptions& options) {
  const auto order = normalized_order(q);
  std::vector<const Filter*> filters;
  if (q.where) conjuncts(*q.where, filters);

  QueryResult out;
  std::vector<Document> found;
  const std::optional<int64_t> wanted =
      q.limit ? std::optional<int64_t>(*q.limit > std::numeric_limits<int64_t>::max() - q.offset ? std::numeric_limits<int64_t>::max()
                                                                                                : *q.limit + q.offset)
              : std::nullopt;
  if (wanted && *wanted == 0) {
    const ReadStamp stamp = store.read_stamp();
    out.read_time = stamp.read_time;
    out.sequence = stamp.sequence;
    return out;
  }

  if (auto keys = key_candidates(filters)) {
    auto docs = store.batch_get(*keys, options);
    if (!docs) return docs.error();
    for (auto& [path, doc] : docs->documents)
      if (doc && matches_in_order(q, order, *doc)) found.push_back(std::move(*doc));
    out.read_time = docs->read_time;
    out.sequence = docs->sequence;
  } else {
    const auto lookup = choose_lookup(filters);
    const bool early_stop = wanted && store_order_is_query_order(q, order, lookup);
    // With a limit only the best `wanted` documents are kept (a heap with the worst on top), so
    // a scan of a large collection holds a window, not the collection.
    const auto worse_first = [&](const Document& a, const Document& b) { return compare(order, a, b) < 0; };
    const bool bounded = wanted && !early_stop;
    auto stamp = store.scan(q.scope(), lookup ? &*lookup : nullptr, options, [&](Document&& doc) {
      if (!matches_in_order(q, order, doc)) return true;
      if (bounded && static_cast<int64_t>(found.size()) >= *wanted) {
        if (!worse_first(doc, found.front())) return true;
        std::pop_heap(found.begin(), found.end(), worse_first);
        found.back() = std::move(doc);
        std::push_heap(found.begin(), found.end(), worse_first);
        return true;
      }
      found.push_back(std::move(doc));
      if (bounded) std::push_heap(found.begin(), found.end(), worse_first);
      return !(early_stop && static_cast<int64_t>(found.size()) >= *wanted);
    });
    if (!stamp) return stamp.error();
    out.read_time = stamp->read_time;
    out.sequence = stamp->sequence;
  }

  std::stable_sort(found.begin(), found.end(), [&](const Document& a, const Document& b) { return compare(order, a, b) < 0; });
  const size_t begin = std::min<size_t>(found.size(), static_cast<size_t>(q.offset));
  size_t end = found.size();
  if (q.limit) end = std::min<size_t>(end, begin + static_cast<size_t>(std::min<int64_t>(*q.limit, static_cast<int64_t>(found.size()))));
  out.documents.reserve(end - begin);
  for (size_t i = begin; i < end; ++i) out.documents.push_back(q.select ? project(q, found[i]) : std::move(found[i]));
  return out;
}

Result<AggregationResult> run_aggregation(DocumentStore& store, const Query& q, const std::vector<Aggregation>& aggregations,
                                          const ReadOptions& options) {
  Query full = q;
  full.select.reset();
  auto result = run_query(store, full, options);
  if (!result) return result.error();
  AggregationResult out;
  out.read_time = result->read_time;
  out.sequence = result->sequence;
  for (const auto& a : aggregations) {
    const auto& docs = result->documents;
    if (a.kind == Aggregation::Kind::count) {
      int64_t n = static_cast<int64_t>(docs.size());
      if (a.up_to) n = std::min(n, *a.up_to);
      out.values.emplace_back(a.alias, Value::integer(n));
      continue;
    }
    int64_t int_sum = 0;
    double double_sum = 0;
    bool all_integers = true;
    int64_t count = 0;
    for (const auto& d : docs) {
      const Value* v = get_field(d.fields, a.field);
      if (!v || !v->is_number()) continue;
      ++count;
      double_sum += v->number_as_double();
      if (v->type() == Value::Type::integer && all_integers) {
        if (__builtin_add_overflow(int_sum, v->as_integer(), &int_sum)) all_integers = false;
      } else {
        all_integers = false;
      }
    }
    if (a.kind == Aggregation::Kind::sum)
      out.values.emplace_back(a.alias, all_integers ? Value::integer(int_sum) : Value::number(double_sum));
    else
      out.values.emplace_back(a.alias, count == 0 ? Value::null() : Value::number(double_sum / static_cast<double>(count)));
  }
  return out;
}

}  // namespace kelvari::fs
