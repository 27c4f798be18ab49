#pragma once
// The pure part of a commit: checking a write's precondition against the current state of its
// document and computing the new state and the transform results.

#include <optional>

#include "../core/document.h"
#include "core/result.h"

namespace kelvari::fs {

struct AppliedWrite {
  std::optional<Document> after;  // nullopt: the document does not exist afterwards
  bool changed = false;           // false when the write left the document exactly as it was
  WriteResult result;
};

// Structural checks that do not depend on stored state (INVALID_ARGUMENT).
Status validate_write(const Write& w);

// `before` is the document as the earlier writes of the commit left it.
Result<AppliedWrite> apply_write(const std::optional<Document>& before, const Write& w, Timestamp commit_time);

// The transform on its own (exposed for tests): the new value of the field and the result to
// report.
std::pair<Value, Value> apply_transform(const FieldTransform& t, const Value* current, Timestamp commit_time);

}  // namespace kelvari::fs
