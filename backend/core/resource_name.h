#pragma once
// Resource names: projects/{p}/databases/{d}/documents/{path}. Inside the backend documents
// and collections are addressed by their path relative to the documents root
// ("orgs/o1/users/u1" is a document, "orgs/o1/users" a collection, "" the root).

#include <string>
#include <string_view>
#include <vector>

#include "result.h"

namespace kelvari::fs {

struct DatabaseId {
  std::string project;
  std::string database = "(default)";

  std::string root() const;            // projects/p/databases/d
  std::string documents_root() const;  // projects/p/databases/d/documents
  friend bool operator==(const DatabaseId&, const DatabaseId&) = default;
};

class ResourcePath {
 public:
  ResourcePath() = default;
  explicit ResourcePath(std::vector<std::string> segments) : segments_(std::move(segments)) {}

  // "a/b/c" relative to the documents root; "" is the root. Empty segments are INVALID_ARGUMENT.
  static Result<ResourcePath> parse(std::string_view relative);

  const std::vector<std::string>& segments() const { return segments_; }
  size_t size() const { return segments_.size(); }
  bool empty() const { return segments_.empty(); }
  bool is_document() const { return !segments_.empty() && segments_.size() % 2 == 0; }
  bool is_collection() const { return segments_.size() % 2 == 1; }

  ResourcePath parent() const;                // the collection of a document, the document of a collection
  ResourcePath child(std::string segment) const;
  const std::string& last() const;            // document id or collection id (asserts non-empty)
  // For a document: the id of its collection; for a collection: its own id.
  const std::string& collection_id() const;
  bool is_prefix_of(const ResourcePath& other) const;

  std::string str() const;  // "a/b/c"

  friend bool operator==(const ResourcePath&, const ResourcePath&) = default;
  // Segment by segment (not the joined string), as Firestore orders document names.
  friend bool operator<(const ResourcePath& a, const ResourcePath& b) { return a.segments_ < b.segments_; }

 private:
  std::vector<std::string> segments_;
};

struct ResourceName {
  DatabaseId database;
  ResourcePath path;  // empty for ".../documents"
};

// Parses "projects/{p}/databases/{d}/documents[/{path}]".
Result<ResourceName> parse_resource_name(std::string_view full);
// Parses a full name and checks it belongs to `expected`; INVALID_ARGUMENT otherwise.
Result<ResourcePath> parse_name_in(std::string_view full, const DatabaseId& expected);
// "projects/p/databases/d/documents/a/b" (or ".../documents" for the root).
std::string full_name(const DatabaseId& db, const ResourcePath& path);

}  // namespace kelvari::fs
