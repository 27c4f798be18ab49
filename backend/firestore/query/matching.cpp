// Matching and ordering single documents against a query.
#include <algorithm>

#include "query_internal.h"

namespace kelvari::fs {
namespace {

// The value a filter or order sees: the document's key for __name__ (a reference holding the
// path relative to the documents root), else the field.
std::optional<Value> field_value(const Document& doc, const FieldPath& field) {
  // The key branch yields a value for every document, so a filter on __name__ can't fail because
  // of a missing field.
  if (field.is_key()) return Value::reference(doc.path.str());
  if (const Value* v = get_field(doc.fields, field)) return *v;
  return std::nullopt;
}

// Membership uses the same Value equality as the equal filter, so integer 1 is found in an array
// that holds double 1.0. A value that isn't an array contains nothing.
bool array_has(const Value& array, const Value& v) {
  if (!array.is_array()) return false;
  for (const auto& e : array.as_array())
    if (e == v) return true;
  return false;
}

bool matches_field_filter(const Filter& f, const Document& doc) {
  const auto v = field_value(doc, f.field);
  // A missing field fails here before the operator is looked at, so even not_equal and not_in
  // reject a document that lacks the field.
  if (!v) return false;
  switch (f.op) {
    case FieldOp::equal: return *v == f.value;
    case FieldOp::less_than:
    case FieldOp::less_than_or_equal:
    case FieldOp::greater_than:
    case FieldOp::greater_than_or_equal: {
      // Ranges stay within one type group: v < 5 rejects the string "5" and accepts the double
      // 1.0, since integers and doubles compare as numbers.
      if (v->type_order() != f.value.type_order()) return false;
      const int c = compare(*v, f.value);
      switch (f.op) {
        case FieldOp::less_than: return c < 0;
        case FieldOp::less_than_or_equal: return c <= 0;
        case FieldOp::greater_than: return c > 0;
        default: return c >= 0;
      }
    }
    // Null is rejected whatever the operand is, so v != 1 leaves out a document whose v is null.
    case FieldOp::not_equal: return !v->is_null() && *v != f.value;
    case FieldOp::array_contains: return array_has(*v, f.value);
    // The roles swap compared with array_contains: the operand is the array, and the document's
    // value is looked up in it.
    case FieldOp::in: return array_has(f.value, *v);
    case FieldOp::array_contains_any:
      if (!v->is_array() || !f.value.is_array()) return false;
      for (const auto& e : v->as_array())
        if (array_has(f.value, e)) return true;
      return false;
    case FieldOp::not_in:
      if (v->is_null() || !f.value.is_array()) return false;
      // A null in the list makes not_in match nothing: NOT_IN [1, null] rejects a document with v
      // = 5 as well.
      if (array_has(f.value, Value::null())) return false;
      return !array_has(f.value, *v);
  }
  return false;
}

bool matches_unary(const Filter& f, const Document& doc) {
  const auto v = field_value(doc, f.field);
  if (!v) return false;
  switch (f.unary_op) {
    case UnaryOp::is_null: return v->is_null();
    case UnaryOp::is_nan: return v->is_nan();
    case UnaryOp::is_not_null: return !v->is_null();
    case UnaryOp::is_not_nan: return !v->is_null() && !v->is_nan();
  }
  return false;
}

// Decides which filters add an implicit order in normalized_order. The two negated unary operators
// count as inequalities, while equality, in and the array operators don't.
bool is_inequality(const Filter& f) {
  if (f.kind == Filter::Kind::unary) return f.unary_op == UnaryOp::is_not_null || f.unary_op == UnaryOp::is_not_nan;
  if (f.kind != Filter::Kind::field) return false;
  switch (f.op) {
    case FieldOp::less_than:
    case FieldOp::less_than_or_equal:
    case FieldOp::greater_than:
    case FieldOp::greater_than_or_equal:
    case FieldOp::not_equal:
    case FieldOp::not_in: return true;
    default: return false;
  }
}

// Walks AND and OR branches alike and keeps duplicates, which normalized_order removes.
void collect_inequality_fields(const Filter& f, std::vector<FieldPath>& out) {
  if (f.kind == Filter::Kind::composite) {
    for (const auto& c : f.filters) collect_inequality_fields(c, out);
  } else if (is_inequality(f)) {
    out.push_back(f.field);
  }
}

// Position of the document relative to the cursor over the cursor's prefix of the order.
int compare_to_cursor(const std::vector<OrderBy>& order, const Cursor& cursor, const Document& doc) {
  // A cursor shorter than the order leaves the remaining positions undecided. With order n,
  // __name__ and cursor [30], every document with n = 30 gives 0.
  for (size_t i = 0; i < cursor.values.size() && i < order.size(); ++i) {
    const auto v = field_value(doc, order[i].field);
    if (!v) return -1;
    int c = compare(*v, cursor.values[i]);
    // Flipping the sign makes negative mean "earlier in query order". For descending n and cursor
    // 70, n = 60 compares below 70 but lies after the cursor.
    if (order[i].descending) c = -c;
    if (c != 0) return c;
  }
  return 0;
}

}  // namespace

Filter Filter::compare(FieldPath f, FieldOp op, Value v) {
  Filter out;
  out.kind = Kind::field;
  out.field = std::move(f);
  out.op = op;
  out.value = std::move(v);
  return out;
}

Filter Filter::unary(FieldPath f, UnaryOp op) {
  Filter out;
  out.kind = Kind::unary;
  out.field = std::move(f);
  out.unary_op = op;
  return out;
}

Filter Filter::all_of(std::vector<Filter> fs) {
  Filter out;
  out.kind = Kind::composite;
  out.composite_op = CompositeOp::and_;
  out.filters = std::move(fs);
  return out;
}

Filter Filter::any_of(std::vector<Filter> fs) {
  Filter out = all_of(std::move(fs));
  out.composite_op = CompositeOp::or_;
  return out;
}

std::vector<OrderBy> normalized_order(const Query& q) {
  std::vector<OrderBy> order = q.order_by;
  // Read before entries are appended, so it reflects the last explicit order. Without explicit
  // orders the added entries are ascending.
  const bool descending = !order.empty() && order.back().descending;
  std::vector<FieldPath> inequalities;
  if (q.where) collect_inequality_fields(*q.where, inequalities);
  // std::unique drops only adjacent duplicates, so the sort must come first. It also fixes the
  // field-path order of the added entries.
  std::sort(inequalities.begin(), inequalities.end());
  inequalities.erase(std::unique(inequalities.begin(), inequalities.end()), inequalities.end());
  const auto ordered = [&](const FieldPath& f) {
    return std::any_of(order.begin(), order.end(), [&](const OrderBy& o) { return o.field == f; });
  };
  for (const auto& f : inequalities)
    if (!ordered(f)) order.push_back({f, descending});
  // The path breaks ties between equal field values. For example, n > 1 ordered by m descending
  // becomes m, n, __name__, each descending.
  if (!ordered(FieldPath::key())) order.push_back({FieldPath::key(), descending});
  return order;
}

bool matches_filter(const Filter& f, const Document& doc) {
  switch (f.kind) {
    case Filter::Kind::field: return matches_field_filter(f, doc);
    case Filter::Kind::unary: return matches_unary(f, doc);
    case Filter::Kind::composite:
      // An empty composite matches everything. Without this line an empty OR would match nothing,
      // because any_of over no elements is false.
      if (f.filters.empty()) return true;
      if (f.composite_op == CompositeOp::and_)
        return std::all_of(f.filters.begin(), f.filters.end(), [&](const Filter& c) { return matches_filter(c, doc); });
      return std::any_of(f.filters.begin(), f.filters.end(), [&](const Filter& c) { return matches_filter(c, doc); });
  }
  return false;
}

// Works out the normalised order on each call; a loop over many documents should compute it once
// and call matches_in_order.
bool matches(const Query& q, const Document& doc) { return matches_in_order(q, normalized_order(q), doc); }

// The order must come from normalized_order for the same query, because cursor values are matched
// to it by position.
bool matches_in_order(const Query& q, const std::vector<OrderBy>& order, const Document& doc) {
  if (!q.scope().contains(doc.path)) return false;
  if (q.where && !matches_filter(*q.where, doc)) return false;
  // This also covers inequality fields that were appended to the order. A field holding null is
  // present and passes; __name__ is skipped because it isn't stored among the fields.
  for (const auto& o : order)
    if (!o.field.is_key() && !get_field(doc.fields, o.field)) return false;
  if (q.start_at) {
    const int c = compare_to_cursor(order, *q.start_at, doc);
    // A tie (c == 0) is decided by before. With start value 30, before=true keeps n = 30 and
    // before=false drops it.
    if (q.start_at->before ? c < 0 : c <= 0) return false;
  }
  if (q.end_at) {
    const int c = compare_to_cursor(order, *q.end_at, doc);
    // The end bound mirrors the start: before=true drops ties, before=false keeps them.
    if (q.end_at->before ? c >= 0 : c > 0) return false;
  }
  return true;
}

int compare(const std::vector<OrderBy>& order, const Document& a, const Document& b) {
  for (const auto& o : order) {
    int c;
    if (o.field.is_key()) {
      // Comparing segment by segment puts the children of "r1" ahead of those of "r1-b". On joined
      // strings '-' sorts below '/', which would reverse them.
      c = compare_segments(a.path.segments(), b.path.segments());
    } else {
      const Value* va = get_field(a.fields, o.field);
      const Value* vb = get_field(b.fields, o.field);
      if (!va || !vb)
        c = (va != nullptr) - (vb != nullptr);  // missing first; such documents never match anyway
      else
        c = compare(*va, *vb);
    }
    if (o.descending) c = -c;
    if (c != 0) return c;
  }
  return 0;
}

int compare(const Query& q, const Document& a, const Document& b) { return compare(normalized_order(q), a, b); }

Document project(const Query& q, const Document& doc) {
  if (!q.select) return doc;
  // The name and times survive any projection, so an empty select list still yields an
  // identifiable document. That is also why __name__ is skipped below.
  Document out{doc.path, {}, doc.create_time, doc.update_time};
  for (const auto& f : *q.select) {
    if (f.is_key()) continue;
    // Selected fields the document lacks are left out, not set to null. Selecting m.x from {m: {x:
    // 1, y: 2}} gives {m: {x: 1}}.
    if (const Value* v = get_field(doc.fields, f)) set_field(out.fields, f, *v);
  }
  return out;
}

}  // namespace kelvari::fs
