#include "rules/document_access.h"

namespace kelvari::rules {

namespace {

void collect_equalities(const fs::Filter& f, QueryGuarantees& out) {
  if (f.kind == fs::Filter::Kind::composite) {
    // Only a conjunction guarantees each of its parts; an OR guarantees none of them alone.
    if (f.composite_op != fs::CompositeOp::and_) return;
    for (const auto& part : f.filters) collect_equalities(part, out);
    return;
  }
  if (f.kind != fs::Filter::Kind::field) return;
  std::string field = f.field.canonical();
  if (f.op == fs::FieldOp::equal) {
    out.equalities[field] = {f.value};
  } else if (f.op == fs::FieldOp::in && f.value.is_array() && !out.equalities.contains(field)) {
    out.equalities[field] = f.value.as_array();
  } else if (f.op == fs::FieldOp::array_contains) {
    out.contains[field] = f.value;  // Firestore allows one array-contains per query
  }
}

// The document-path prefix every result shares when the query bounds its document names from
// both sides (where __name__ >= lo and < hi, or ==): their common leading segments, since names
// order segment by segment.
std::vector<std::string> name_range_prefix(const fs::Query& query) {
  std::optional<std::vector<std::string>> lo, hi;
  std::vector<const fs::Filter*> parts;
  if (!query.where) return {};
  if (query.where->kind == fs::Filter::Kind::composite) {
    if (query.where->composite_op != fs::CompositeOp::and_) return {};
    for (const auto& f : query.where->filters) parts.push_back(&f);
  } else {
    parts.push_back(&*query.where);
  }
  for (const fs::Filter* f : parts) {
    if (f->kind != fs::Filter::Kind::field || !f->field.is_key() || f->value.type() != fs::Value::Type::reference) continue;
    auto name = fs::parse_resource_name(f->value.as_string());
    if (!name.ok()) continue;
    const auto& segs = name.value().path.segments();
    switch (f->op) {
      case fs::FieldOp::equal: lo = hi = segs; break;
      case fs::FieldOp::greater_than:
      case fs::FieldOp::greater_than_or_equal: lo = segs; break;
      case fs::FieldOp::less_than:
      case fs::FieldOp::less_than_or_equal: hi = segs; break;
      default: break;
    }
  }
  std::vector<std::string> common;
  if (!lo || !hi) return common;
  for (size_t i = 0; i < lo->size() && i < hi->size() && (*lo)[i] == (*hi)[i]; ++i) common.push_back((*lo)[i]);
  return common;
}

}  // namespace

QueryGuarantees guarantees_of(const fs::Query& query) {
  QueryGuarantees g;
  if (query.where) collect_equalities(*query.where, g);
  return g;
}

Decision DocumentAccess::may_read(const Principal& who, const fs::ResourcePath& path, const fs::Map* doc) const {
  AccessRequest r{who, Operation::get, path.segments(), doc, nullptr, nullptr, lookup_};
  return table_.check(r);
}

Decision DocumentAccess::may_write(const Principal& who, const fs::ResourcePath& path, const fs::Map* before,
                                   const fs::Map* after, fs::Timestamp time) const {
  Operation op = !before ? Operation::create : (!after ? Operation::remove : Operation::update);
  if (!before && !after) op = Operation::remove;  // deleting a missing document is still a delete
  AccessRequest r{who, op, path.segments(), before, after, nullptr, lookup_, time};
  return table_.check(r);
}

Decision DocumentAccess::may_query(const Principal& who, const fs::Query& query) const {
  QueryGuarantees g = guarantees_of(query);
  if (query.all_descendants) {
    // A collection group can return documents at any depth below its parent: only a row that
    // covers the parent's whole subtree can allow it.
    std::vector<std::string> scope = query.parent.segments();
    std::vector<std::string> bounded = name_range_prefix(query);
    bool extends = bounded.size() > scope.size() && std::equal(scope.begin(), scope.end(), bounded.begin());
    if (extends) scope = std::move(bounded);
    AccessRequest r{who, Operation::list, std::move(scope), nullptr, nullptr, &g, lookup_};
    return table_.check_subtree(r);
  }
  std::vector<std::string> path = query.parent.segments();
  path.push_back(query.collection_id);
  path.emplace_back();  // any document id
  AccessRequest r{who, Operation::list, std::move(path), nullptr, nullptr, &g, lookup_};
  return table_.check(r);
}

}  // namespace kelvari::rules
