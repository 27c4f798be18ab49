#pragma once
// Structured queries: the model, parsing from proto3 JSON, matching and ordering of single
// documents (for live listeners) and execution on the store.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "../../core/document.h"
#include "../../core/field_path.h"
#include "../../core/resource_name.h"
#include "../../core/result.h"
#include "../../core/value.h"
#include "../../store/document_store.h"

namespace kelvari::fs {

enum class FieldOp {
  less_than, less_than_or_equal, greater_than, greater_than_or_equal,
  equal, not_equal, array_contains, in, array_contains_any, not_in,
};
enum class UnaryOp { is_null, is_nan, is_not_null, is_not_nan };
enum class CompositeOp { and_, or_ };

struct Filter {
  enum class Kind { field, unary, composite };
  Kind kind = Kind::composite;
  // field and unary filters
  FieldPath field;
  FieldOp op = FieldOp::equal;
  UnaryOp unary_op = UnaryOp::is_null;
  Value value;  // the operand (an array for in / not_in / array_contains_any)
  // composite filters
  CompositeOp composite_op = CompositeOp::and_;
  std::vector<Filter> filters;

  static Filter compare(FieldPath f, FieldOp op, Value v);
  static Filter unary(FieldPath f, UnaryOp op);
  static Filter all_of(std::vector<Filter> fs);
  static Filter any_of(std::vector<Filter> fs);
};

struct OrderBy {
  FieldPath field;
  bool descending = false;
  friend bool operator==(const OrderBy&, const OrderBy&) = default;
};

// Cursor values are a prefix of the normalised order. startAt: before=true is inclusive
// (startAt), false exclusive (startAfter). endAt: before=true is exclusive (endBefore), false
// inclusive (endAt).
struct Cursor {
  std::vector<Value> values;
  bool before = false;
};

struct Query {
  ResourcePath parent;  // document path, or empty for the root
  std::string collection_id;
  bool all_descendants = false;  // collection group below `parent`
  std::optional<Filter> where;
  std::vector<OrderBy> order_by;  // as given; see normalized_order()
  std::optional<Cursor> start_at;
  std::optional<Cursor> end_at;
  std::optional<int64_t> limit;
  int64_t offset = 0;
  std::optional<std::vector<FieldPath>> select;  // projection (an empty list keeps only the name)

  CollectionScope scope() const { return {parent, collection_id, all_descendants}; }
};

// The explicit orders, then every inequality field not yet ordered (in field-path order), then
// __name__; the added entries take the direction of the last explicit order.
std::vector<OrderBy> normalized_order(const Query& q);

// Parses a StructuredQuery object ({"from":[...],"where":...,"orderBy":...,...}). `parent` is the
// query parent from the URL or target (a document path or the root). Reference operands and
// cursor values must name documents of `db`.
Result<Query> query_from_json(const nlohmann::json& structured_query, const ResourcePath& parent, const DatabaseId& db);
// The query parent of a target/URL: ".../documents" or ".../documents/a/b".
Result<ResourcePath> query_parent_from_name(std::string_view full_name, const DatabaseId& db);

// The document is in the query's scope, passes its filters, has every order-by field, and lies
// within the cursors. (limit/offset are not a per-document property.)
bool matches(const Query& q, const Document& doc);
bool matches_filter(const Filter& f, const Document& doc);
// Order of two documents under the normalised order: negative, zero or positive.
int compare(const Query& q, const Document& a, const Document& b);
int compare(const std::vector<OrderBy>& order, const Document& a, const Document& b);
// Applies `select` (a copy with only the projected fields).
Document project(const Query& q, const Document& doc);

struct QueryResult {
  std::vector<Document> documents;  // ordered, cursors/offset/limit applied, projected
  Timestamp read_time;
  int64_t sequence = 0;  // the change sequence the result reflects (see ReadStamp)
};

// Uses the store's field index for an equality / IN / array-contains(-any) filter of the
// top-level conjunction when there is one, else scans the scope.
Result<QueryResult> run_query(DocumentStore& store, const Query& q, const ReadOptions& options = {});

struct Aggregation {
  enum class Kind { count, sum, avg };
  Kind kind = Kind::count;
  std::string alias;     // "aggregate_0", ...
  FieldPath field;       // sum / avg
  std::optional<int64_t> up_to;  // count: stop counting here
};

struct AggregationResult {
  std::vector<std::pair<std::string, Value>> values;  // alias → value, in request order
  Timestamp read_time;
  int64_t sequence = 0;
};

// count → integer; sum → integer when every summed value is an integer and no overflow, else
// double (0 over no numbers); avg → double, null over no numbers.
Result<AggregationResult> run_aggregation(DocumentStore& store, const Query& q, const std::vector<Aggregation>& aggregations,
                                          const ReadOptions& options = {});
// Parses {"structuredQuery":{...},"aggregations":[...]} (the StructuredAggregationQuery object).
Result<std::pair<Query, std::vector<Aggregation>>> aggregation_query_from_json(const nlohmann::json& j, const ResourcePath& parent,
                                                                                const DatabaseId& db);

}  // namespace kelvari::fs
