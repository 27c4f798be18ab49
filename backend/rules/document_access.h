#pragma once
// Applies a rules table to Firestore operations: document reads, writes (with the stored
// document before and the document the write leaves after) and queries.
#include <memory>

#include "core/document.h"
#include "firestore/query/query.h"
#include "rules/rules_table.h"

namespace kelvari::rules {

// What a query guarantees about the documents it returns: the equality, IN and array-contains
// filters of its top-level conjunction.
QueryGuarantees guarantees_of(const fs::Query& query);

class DocumentAccess {
 public:
  DocumentAccess(RulesTable table, DocumentLookup lookup) : table_(std::move(table)), lookup_(std::move(lookup)) {}

  // `doc`: the stored fields, nullptr when the document is missing.
  Decision may_read(const Principal& who, const fs::ResourcePath& path, const fs::Map* doc) const;
  // `before`: stored fields or nullptr (a create); `after`: fields after the write or nullptr
  // (a delete); `time`: when the write happens (its server timestamps' value).
  Decision may_write(const Principal& who, const fs::ResourcePath& path, const fs::Map* before,
                     const fs::Map* after, fs::Timestamp time) const;
  Decision may_query(const Principal& who, const fs::Query& query) const;

  const RulesTable& table() const { return table_; }

 private:
  RulesTable table_;
  DocumentLookup lookup_;
};

}  // namespace kelvari::rules
