#pragma once
// Stored objects: contents as files under "<data>/objects/" with generated names (an object's
// name is never used as a file-system path), metadata in "<data>/storage.sqlite" (WAL), all
// through bound SQL parameters. Thread-safe.
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/result.h"

namespace kelvari::storage {

struct ObjectMetadata {
  std::string bucket;
  std::string name;  // full path, e.g. "orgs/o1/users/u1/avatar/avatar_1.png"
  std::int64_t size = 0;
  std::int64_t generation = 0;      // microseconds at write, as the real service does
  std::int64_t metageneration = 1;
  std::int64_t time_created_us = 0;
  std::int64_t updated_us = 0;
  std::string md5_base64;
  std::string content_type = "application/octet-stream";
  std::string cache_control;
  std::string content_disposition;
  std::string content_encoding = "identity";
  std::string content_language;
  std::map<std::string, std::string> custom;  // `metadata` on the wire
  std::string download_tokens;                // comma-separated
  std::string owner_uid;                      // who uploaded it (for tools)
};

// The wire form (the resource the SDK reads).
nlohmann::json metadata_to_json(const ObjectMetadata& m);

// Fields a client may set on upload or update; absent = leave as is, null = clear.
struct MetadataPatch {
  nlohmann::json fields = nlohmann::json::object();  // contentType, cacheControl, ..., metadata
};

struct ListResult {
  std::vector<std::string> prefixes;
  std::vector<ObjectMetadata> items;
  std::string next_page_token;
};

class ObjectStore {
 public:
  static Result<std::shared_ptr<ObjectStore>> open(const std::filesystem::path& data_dir);
  ~ObjectStore();
  ObjectStore(const ObjectStore&) = delete;
  ObjectStore& operator=(const ObjectStore&) = delete;

  // Stores the contents of `source` (a file this store may take over: it is moved into place)
  // as the object, replacing an existing one (which keeps its download token). Returns the new
  // metadata.
  Result<ObjectMetadata> put_file(const std::string& bucket, const std::string& name,
                                           const std::filesystem::path& source, const MetadataPatch& patch,
                                           const std::string& owner_uid);
  Result<ObjectMetadata> put_bytes(const std::string& bucket, const std::string& name, std::string_view bytes,
                                            const MetadataPatch& patch, const std::string& owner_uid);
  // The object's metadata, nothing when it is missing.
  Result<std::optional<ObjectMetadata>> metadata(const std::string& bucket, const std::string& name) const;
  // The contents; "not_found" when the object is missing.
  Result<std::string> read(const std::string& bucket, const std::string& name) const;
  Result<ObjectMetadata> update_metadata(const std::string& bucket, const std::string& name,
                                                  const MetadataPatch& patch);
  // "not_found" when the object is missing.
  Status remove(const std::string& bucket, const std::string& name);
  // Names under `prefix`; with a delimiter, deeper names fold into prefixes.
  Result<ListResult> list(const std::string& bucket, const std::string& prefix, const std::string& delimiter,
                          const std::string& page_token, int max_results) const;
  // Every object whose name starts with `prefix` (e.g. a member's folder when the account goes).
  Status remove_prefix(const std::string& bucket_or_empty, const std::string& prefix);

  // Bytes of every object `owner_uid` uploaded (its quota's use).
  Result<std::int64_t> bytes_owned_by(const std::string& owner_uid) const;

  // A fresh path inside the store's folder for staging an upload.
  std::filesystem::path staging_path() const;

 private:
  struct Database;
  ObjectStore(std::unique_ptr<Database> db, std::filesystem::path objects_dir);
  Result<ObjectMetadata> commit_object(ObjectMetadata m, const std::filesystem::path& staged, const MetadataPatch& patch);
  Result<std::optional<ObjectMetadata>> load(const std::string& bucket, const std::string& name, std::string* file) const;

  mutable std::mutex mutex_;
  std::unique_ptr<Database> db_;
  std::filesystem::path objects_dir_;
};

// Applies a patch to metadata; false with an error text when a field has the wrong type.
bool apply_patch(ObjectMetadata& m, const MetadataPatch& patch, std::string& error);

}  // namespace kelvari::storage
