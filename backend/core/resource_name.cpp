#include "resource_name.h"

#include <cassert>

namespace kelvari::fs {

std::string DatabaseId::root() const { return "projects/" + project + "/databases/" + database; }
std::string DatabaseId::documents_root() const { return root() + "/documents"; }

namespace {

std::vector<std::string> split(std::string_view s) {
  std::vector<std::string> out;
  size_t start = 0;
  while (true) {
    const size_t slash = s.find('/', start);
    if (slash == std::string_view::npos) {
      out.emplace_back(s.substr(start));
      return out;
    }
    out.emplace_back(s.substr(start, slash - start));
    start = slash + 1;
  }
}

}  // namespace

Result<ResourcePath> ResourcePath::parse(std::string_view relative) {
  if (relative.empty()) return ResourcePath();
  auto segments = split(relative);
  for (const auto& s : segments)
    if (s.empty()) return invalid_argument("Invalid resource path \"" + std::string(relative) + "\": empty segment");
  return ResourcePath(std::move(segments));
}

ResourcePath ResourcePath::parent() const {
  if (segments_.empty()) return {};
  return ResourcePath(std::vector<std::string>(segments_.begin(), segments_.end() - 1));
}

ResourcePath ResourcePath::child(std::string segment) const {
  auto s = segments_;
  s.push_back(std::move(segment));
  return ResourcePath(std::move(s));
}

const std::string& ResourcePath::last() const {
  assert(!segments_.empty());
  return segments_.back();
}

const std::string& ResourcePath::collection_id() const {
  assert(!segments_.empty());
  return is_document() ? segments_[segments_.size() - 2] : segments_.back();
}

bool ResourcePath::is_prefix_of(const ResourcePath& other) const {
  if (segments_.size() > other.segments_.size()) return false;
  for (size_t i = 0; i < segments_.size(); ++i)
    if (segments_[i] != other.segments_[i]) return false;
  return true;
}

std::string ResourcePath::str() const {
  std::string out;
  for (size_t i = 0; i < segments_.size(); ++i) {
    if (i) out += '/';
    out += segments_[i];
  }
  return out;
}

Result<ResourceName> parse_resource_name(std::string_view full) {
  const auto fail = [&] { return invalid_argument("Invalid resource name \"" + std::string(full) + "\""); };
  const auto segments = split(full);
  if (segments.size() < 5 || segments[0] != "projects" || segments[1].empty() || segments[2] != "databases" ||
      segments[3].empty() || segments[4] != "documents")
    return fail();
  ResourceName out;
  out.database = {segments[1], segments[3]};
  std::vector<std::string> rest(segments.begin() + 5, segments.end());
  for (const auto& s : rest)
    if (s.empty()) return fail();
  out.path = ResourcePath(std::move(rest));
  return out;
}

Result<ResourcePath> parse_name_in(std::string_view full, const DatabaseId& expected) {
  auto name = parse_resource_name(full);
  if (!name) return name.error();
  if (!(name->database == expected))
    return invalid_argument("Resource \"" + std::string(full) + "\" is not in database " + expected.root());
  return std::move(name->path);
}

std::string full_name(const DatabaseId& db, const ResourcePath& path) {
  if (path.empty()) return db.documents_root();
  return db.documents_root() + "/" + path.str();
}

}  // namespace kelvari::fs
