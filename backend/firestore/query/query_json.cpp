// StructuredQuery / StructuredAggregationQuery from proto3 JSON.
#include "../../core/value_json.h"
#include "query_internal.h"

namespace kelvari::fs {
namespace {

using nlohmann::json;

// Gives the parser's own errors one prefix. The Status converts to whichever Result type the
// calling function returns.
Status bad(std::string what) { return invalid_argument("Invalid query: " + std::move(what)); }

// The checks run in a fixed order: operator[] on a const json object needs the key to exist, and
// get_ref throws on a value that isn't a string. Other parsers below guard their reads the same
// way.
Result<FieldPath> field_reference(const json& j) {
  if (!j.is_object() || !j.contains("fieldPath") || !j["fieldPath"].is_string()) return bad("expected {\"fieldPath\":...}");
  return FieldPath::parse(j["fieldPath"].get_ref<const std::string&>());
}

// Key operands arrive as full names; inside the engine they are paths relative to the root.
Result<Value> key_operand(const Value& v, const DatabaseId& db) {
  // The type is checked before the string is read. A full name ending in documents/rooms/r1
  // becomes rooms/r1, the form that field_value builds from a document's path, so the two can be
  // compared.
  if (v.type() != Value::Type::reference) return bad("__name__ filters and cursors need reference values");
  auto path = parse_name_in(v.as_string(), db);
  if (!path) return path.error();
  return Value::reference(path->str());
}

// For a list operator each element is converted, and the first bad one fails the whole operand.
// With list set, the value must already be an array; filter_from_json checks that before calling.
Result<Value> key_operands(const Value& v, const DatabaseId& db, bool list) {
  if (!list) return key_operand(v, db);
  Array out;
  for (const auto& e : v.as_array()) {
    auto k = key_operand(e, db);
    if (!k) return k.error();
    out.push_back(std::move(k).value());
  }
  return Value::array(std::move(out));
}

// Names must match exactly, including case. A new FieldOp needs an entry here as well as a case in
// matches_field_filter.
Result<FieldOp> field_op(const std::string& name) {
  static const std::pair<const char*, FieldOp> kOps[] = {
      {"LESS_THAN", FieldOp::less_than}, {"LESS_THAN_OR_EQUAL", FieldOp::less_than_or_equal},
      {"GREATER_THAN", FieldOp::greater_than}, {"GREATER_THAN_OR_EQUAL", FieldOp::greater_than_or_equal},
      {"EQUAL", FieldOp::equal}, {"NOT_EQUAL", FieldOp::not_equal}, {"ARRAY_CONTAINS", FieldOp::array_contains},
      {"IN", FieldOp::in}, {"ARRAY_CONTAINS_ANY", FieldOp::array_contains_any}, {"NOT_IN", FieldOp::not_in}};
  for (const auto& [n, op] : kOps)
    if (name == n) return op;
  return bad("unknown operator \"" + name + "\"");
}

// Builds the filter tree recursively. An error in a nested filter is passed straight up, so a
// caller never receives a partly built tree.
Result<Filter> filter_from_json(const json& j, const DatabaseId& db, int depth) {
  // Bounds the recursion on nested input. The outermost filter has depth 0, so depth 50 is still
  // accepted and depth 51 is refused.
  if (depth > 50) return bad("filters nested too deeply");
  // Exactly one member means begin() is valid and the filter kind is unambiguous; an object naming
  // two kinds is refused.
  if (!j.is_object() || j.size() != 1) return bad("a filter needs exactly one of fieldFilter, unaryFilter, compositeFilter");
  const auto first = j.begin();
  const json& body = first.value();
  if (!body.is_object()) return bad("a filter must be an object");
  if (first.key() == "fieldFilter") {
    if (!body.contains("field") || !body.contains("op") || !body.contains("value") || !body["op"].is_string())
      return bad("fieldFilter needs field, op and value");
    auto field = field_reference(body["field"]);
    if (!field) return field.error();
    auto op = field_op(body["op"].get<std::string>());
    if (!op) return op.error();
    auto value = value_from_json(body["value"]);
    if (!value) return value.error();
    // These three operators take a list. ARRAY_CONTAINS isn't among them, because its operand is
    // the single element to look for.
    const bool list = *op == FieldOp::in || *op == FieldOp::not_in || *op == FieldOp::array_contains_any;
    if (list && !value->is_array()) return bad(body["op"].get<std::string>() + " needs an array value");
    // Key filters need their operands rewritten to relative paths, or they would never equal a
    // document's own key. Array operators are refused because a key is a single reference.
    if (field->is_key()) {
      if (*op == FieldOp::array_contains || *op == FieldOp::array_contains_any) return bad("__name__ is not an array");
      auto key = key_operands(*value, db, list);
      if (!key) return key.error();
      // Replaces the parsed full names, so the filter built below carries the relative form.
      value = std::move(key).value();
    }
    return Filter::compare(std::move(field).value(), *op, std::move(value).value());
  }
  if (first.key() == "unaryFilter") {
    if (!body.contains("field") || !body.contains("op") || !body["op"].is_string()) return bad("unaryFilter needs field and op");
    auto field = field_reference(body["field"]);
    if (!field) return field.error();
    const std::string& op = body["op"].get_ref<const std::string&>();
    // Left unset at first: each branch below either assigns it or returns an error.
    UnaryOp u;
    if (op == "IS_NULL") u = UnaryOp::is_null;
    else if (op == "IS_NAN") u = UnaryOp::is_nan;
    else if (op == "IS_NOT_NULL") u = UnaryOp::is_not_null;
    else if (op == "IS_NOT_NAN") u = UnaryOp::is_not_nan;
    else return bad("unknown unary operator \"" + op + "\"");
    return Filter::unary(std::move(field).value(), u);
  }
  if (first.key() == "compositeFilter") {
    if (!body.contains("op") || !body["op"].is_string()) return bad("compositeFilter needs op");
    const std::string& op = body["op"].get_ref<const std::string&>();
    if (op != "AND" && op != "OR") return bad("unknown composite operator \"" + op + "\"");
    std::vector<Filter> children;
    // A missing filters member is accepted and gives an empty composite, which matches_filter
    // treats as matching every document.
    if (auto it = body.find("filters"); it != body.end()) {
      if (!it->is_array()) return bad("compositeFilter.filters must be an array");
      for (const auto& c : *it) {
        auto f = filter_from_json(c, db, depth + 1);
        if (!f) return f.error();
        children.push_back(std::move(f).value());
      }
    }
    return op == "AND" ? Filter::all_of(std::move(children)) : Filter::any_of(std::move(children));
  }
  return bad("unknown filter kind \"" + first.key() + "\"");
}

// Accepts a count in four shapes: 5, "5", {"value": 5} and {"value": "5"}. The string form is
// there because proto3 JSON writes 64-bit integers as strings. The what argument only names the
// member in error messages.
Result<int64_t> integer_field(const json& j, const char* what) {
  const json* v = &j;
  if (j.is_object() && j.contains("value")) v = &j["value"];  // wrapper form {"value": n}
  int64_t n;
  if (v->is_number_integer()) {
    n = v->get<int64_t>();
  } else if (v->is_string()) {
    try {
      size_t used = 0;
      n = std::stoll(v->get<std::string>(), &used);
      // std::stoll stops at the first character it can't use, so the consumed length has to be
      // compared. "12abc" would otherwise pass as 12, with 2 of 5 characters read.
      if (used != v->get_ref<const std::string&>().size()) return bad(std::string(what) + " must be an integer");
    } catch (...) {
      // std::stoll throws when there are no digits or the number doesn't fit; both cases become an
      // ordinary error value here.
      return bad(std::string(what) + " must be an integer");
    }
  } else {
    return bad(std::string(what) + " must be an integer");
  }
  // Zero passes, and a limit of 0 is a valid query that returns no documents.
  if (n < 0) return bad(std::string(what) + " must not be negative");
  return n;
}

// Both members are optional. A missing before stays false, which makes a start cursor exclusive
// and an end cursor inclusive.
Result<Cursor> cursor_from_json(const json& j) {
  if (!j.is_object()) return bad("a cursor must be an object");
  Cursor c;
  if (auto it = j.find("values"); it != j.end()) {
    if (!it->is_array()) return bad("cursor values must be an array");
    for (const auto& e : *it) {
      auto v = value_from_json(e);
      if (!v) return v.error();
      c.values.push_back(std::move(v).value());
    }
  }
  if (auto it = j.find("before"); it != j.end()) {
    if (!it->is_boolean()) return bad("cursor.before must be a boolean");
    c.before = it->get<bool>();
  }
  return c;
}

// Cursor positions on __name__ become relative paths; a cursor may not be longer than the order.
Status normalise_cursor(Cursor& c, const std::vector<OrderBy>& order, const DatabaseId& db) {
  // This check keeps order[i] in range in the loop below. The order is the normalised one, so a
  // query ordered by n alone accepts two values, for n and for __name__.
  if (c.values.size() > order.size()) return bad("too many cursor values for the order");
  for (size_t i = 0; i < c.values.size(); ++i) {
    if (!order[i].field.is_key()) continue;
    auto k = key_operand(c.values[i], db);
    if (!k) return k.error();
    c.values[i] = std::move(k).value();
  }
  return Status::OK();
}

}  // namespace

Result<ResourcePath> query_parent_from_name(std::string_view full, const DatabaseId& db) {
  auto path = parse_name_in(full, db);
  if (!path) return path.error();
  // An empty path is the documents root. A collection path such as "rooms" is refused, because
  // collections hang below documents or the root.
  if (!path->empty() && !path->is_document()) return bad("the parent must be the documents root or a document");
  return path;
}

// Fills the query in dependency order: the filter and explicit orders come first, the normalised
// order is derived from both, and the cursors are then checked against it. The first error ends
// parsing.
Result<Query> query_from_json(const json& j, const ResourcePath& parent, const DatabaseId& db) {
  if (!j.is_object()) return bad("structuredQuery must be an object");
  // Checked here too, since a caller can pass a parent that didn't come from
  // query_parent_from_name.
  if (!parent.empty() && !parent.is_document()) return bad("the parent must be the documents root or a document");
  Query q;
  q.parent = parent;
  auto from = j.find("from");
  if (from == j.end() || !from->is_array() || from->size() != 1 || !(*from)[0].is_object())
    return bad("from needs exactly one collection selector");
  const json& selector = (*from)[0];
  // The id must be a single path segment, so an empty string or one containing a slash is refused.
  if (!selector.contains("collectionId") || !selector["collectionId"].is_string() ||
      selector["collectionId"].get_ref<const std::string&>().empty() ||
      selector["collectionId"].get_ref<const std::string&>().find('/') != std::string::npos)
    return bad("from needs a collectionId");
  q.collection_id = selector["collectionId"].get<std::string>();
  if (auto it = selector.find("allDescendants"); it != selector.end()) {
    if (!it->is_boolean()) return bad("allDescendants must be a boolean");
    q.all_descendants = it->get<bool>();
  }
  // An explicit null counts as no filter, as it does for limit and offset below.
  if (auto it = j.find("where"); it != j.end() && !it->is_null()) {
    auto f = filter_from_json(*it, db, 0);
    if (!f) return f.error();
    q.where = std::move(f).value();
  }
  if (auto it = j.find("orderBy"); it != j.end()) {
    if (!it->is_array()) return bad("orderBy must be an array");
    for (const auto& o : *it) {
      if (!o.is_object() || !o.contains("field")) return bad("orderBy entries need a field");
      auto field = field_reference(o["field"]);
      if (!field) return field.error();
      bool descending = false;
      if (auto d = o.find("direction"); d != o.end()) {
        // Comparing the json value directly with a literal is simply false for a value that isn't
        // a string, so a number ends up as "unknown direction" and throws nothing.
        if (*d == "DESCENDING") descending = true;
        else if (*d != "ASCENDING" && *d != "DIRECTION_UNSPECIFIED") return bad("unknown direction");
      }
      q.order_by.push_back({std::move(field).value(), descending});
    }
  }
  if (auto it = j.find("select"); it != j.end()) {
    if (!it->is_object()) return bad("select must be an object");
    // A select object without fields still sets q.select, to an empty list. That keeps just the
    // name, whereas leaving out select returns whole documents.
    std::vector<FieldPath> fields;
    if (auto f = it->find("fields"); f != it->end()) {
      if (!f->is_array()) return bad("select.fields must be an array");
      for (const auto& e : *f) {
        auto p = field_reference(e);
        if (!p) return p.error();
        fields.push_back(std::move(p).value());
      }
    }
    q.select = std::move(fields);
  }
  // Has to follow where and orderBy, since it reads both. For n > 1 without orderBy, the first
  // cursor value belongs to n and the second to __name__.
  const auto order = normalized_order(q);
  // Each pair ties a JSON member to the query field it fills, so both cursors go through the same
  // parsing and checks.
  for (auto [key, target] : {std::pair{"startAt", &q.start_at}, std::pair{"endAt", &q.end_at}}) {
    auto it = j.find(key);
    if (it == j.end()) continue;
    auto c = cursor_from_json(*it);
    if (!c) return c.error();
    if (auto r = normalise_cursor(*c, order, db); !r) return r;
    *target = std::move(c).value();
  }
  if (auto it = j.find("limit"); it != j.end() && !it->is_null()) {
    auto n = integer_field(*it, "limit");
    if (!n) return n.error();
    q.limit = *n;
  }
  if (auto it = j.find("offset"); it != j.end() && !it->is_null()) {
    auto n = integer_field(*it, "offset");
    if (!n) return n.error();
    q.offset = *n;
  }
  return q;
}

// Parses the inner query with query_from_json, then the aggregations in request order. One bad
// entry fails the whole request.
Result<std::pair<Query, std::vector<Aggregation>>> aggregation_query_from_json(const json& j, const ResourcePath& parent,
                                                                                const DatabaseId& db) {
  if (!j.is_object() || !j.contains("structuredQuery")) return bad("structuredAggregationQuery needs a structuredQuery");
  auto q = query_from_json(j["structuredQuery"], parent, db);
  if (!q) return q.error();
  std::vector<Aggregation> aggregations;
  auto list = j.find("aggregations");
  if (list == j.end() || !list->is_array() || list->empty()) return bad("aggregations must be a non-empty array");
  for (size_t i = 0; i < list->size(); ++i) {
    const json& a = (*list)[i];
    if (!a.is_object()) return bad("an aggregation must be an object");
    Aggregation out;
    // The default alias uses the entry's position counting from 1, so an unnamed second
    // aggregation becomes "field_2" even if the first has its own alias.
    out.alias = a.contains("alias") && a["alias"].is_string() ? a["alias"].get<std::string>() : "field_" + std::to_string(i + 1);
    // The kinds are tried in the order count, sum, avg, and the first one present decides. An
    // entry with both sum and avg is therefore a sum.
    if (auto c = a.find("count"); c != a.end()) {
      out.kind = Aggregation::Kind::count;
      if (c->is_object() && c->contains("upTo")) {
        auto n = integer_field((*c)["upTo"], "upTo");
        if (!n) return n.error();
        out.up_to = *n;
      }
    } else if (a.contains("sum") || a.contains("avg")) {
      const bool sum = a.contains("sum");
      const json& body = a[sum ? "sum" : "avg"];
      if (!body.is_object() || !body.contains("field")) return bad("sum and avg need a field");
      auto f = field_reference(body["field"]);
      if (!f) return f.error();
      out.kind = sum ? Aggregation::Kind::sum : Aggregation::Kind::avg;
      out.field = std::move(f).value();
    } else {
      return bad("unknown aggregation");
    }
    aggregations.push_back(std::move(out));
  }
  return std::pair{std::move(q).value(), std::move(aggregations)};
}

}  // namespace kelvari::fs
