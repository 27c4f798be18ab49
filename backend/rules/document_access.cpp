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
  }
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
                                   const fs::Map* after) const {
  Operation op = !before ? Operation::create : (!after ? Operation::remove : Operation::update);
  if (!before && !after) op = Operation::remove;  // deleting a missing document is still a delete
  AccessRequest r{who, op, path.segments(), before, after, nullptr, lookup_};
  return table_.check(r);
}

Decision DocumentAccess::may_query(const Principal& who, const fs::Query& query) const {
  QueryGuarantees g = guarantees_of(query);
  if (query.all_descendants) {
    // A collection group can return documents at any depth below its parent: only a row that
    // covers the parent's whole subtree can allow it.
    AccessRequest r{who, Operation::list, query.parent.segments(), nullptr, nullptr, &g, lookup_};
    Decision d = table_.check_subtree(r);
    return d;
  }
  std::vector<std::string> path = query.parent.segments();
  path.push_back(query.collection_id);
  path.emplace_back();  // any document id
  AccessRequest r{who, Operation::list, std::move(path), nullptr, nullptr, &g, lookup_};
  return table_.check(r);
}

}  // namespace kelvari::rules
