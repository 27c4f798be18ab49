#pragma once
// A stored document: its path relative to the documents root, its fields and its versions.

#include <optional>
#include <string>
#include <vector>

#include "field_path.h"
#include "resource_name.h"
#include "timestamp.h"
#include "value.h"

namespace kelvari::fs {

struct Document {
  ResourcePath path;  // e.g. orgs/o1/users/u1
  Map fields;
  Timestamp create_time;
  Timestamp update_time;

  std::string name() const { return path.str(); }
};

// Precondition on the current state of the document a write targets.
struct Precondition {
  enum class Kind { none, exists, update_time };
  Kind kind = Kind::none;
  bool exists = false;    // for Kind::exists
  Timestamp update_time;  // for Kind::update_time (compared by value)

  static Precondition must_exist(bool e) { return {Kind::exists, e, {}}; }
  static Precondition updated_at(Timestamp t) { return {Kind::update_time, false, t}; }
};

struct FieldTransform {
  enum class Kind { server_timestamp, increment, maximum, minimum, append_missing_elements, remove_all_from_array };
  FieldPath field;
  Kind kind = Kind::server_timestamp;
  Value operand;         // the number for increment / maximum / minimum
  Array elements;        // for the two array transforms
};

struct Write {
  enum class Kind {
    set,     // `update`: replace the document (or only `update_mask` paths), create if absent
    remove,  // `delete`
    verify,  // check the precondition, change nothing (transactions)
  };
  Kind kind = Kind::set;
  ResourcePath path;
  Map fields;
  // With a mask only the listed paths change; a listed path absent from `fields` is deleted.
  std::optional<std::vector<FieldPath>> update_mask;
  // Applied after the update, in order; their paths are not in the mask.
  std::vector<FieldTransform> transforms;
  Precondition precondition;
};

struct WriteResult {
  // Absent for deletes and verifies (the commit time stands in).
  std::optional<Timestamp> update_time;
  // One per transform: the new value for server time / increment / maximum / minimum, null for
  // the array transforms.
  std::vector<Value> transform_results;
};

struct CommitResult {
  Timestamp commit_time;
  int64_t sequence = 0;  // the store's change sequence number of this commit (0 if nothing changed)
  std::vector<WriteResult> write_results;
};

}  // namespace kelvari::fs
