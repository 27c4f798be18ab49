#pragma once
// The storage endpoints under /v0/b/{bucket}/o: multipart and resumable uploads, metadata,
// downloads (by download token without sign-in, or signed in through the rules), metadata
// updates, deletes and listings.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "auth/token_verifier.h"
#include "http/server.h"
#include "rules/rules_settings.h"
#include "rules/rules_table.h"
#include "storage/object_store.h"

namespace kelvari::storage {

inline constexpr std::int64_t kMaxUploadBytes = 50LL * 1024 * 1024;  // 50 MB per object
// Largest request body the route accepts: one upload at the limit plus its metadata part.
inline constexpr std::size_t kMaxRequestBytes = kMaxUploadBytes + 1024 * 1024;

// What one person may keep and have under way (settings: KELVARI_STORAGE_QUOTA_MB).
struct StorageLimits {
  std::string bucket;  // the only bucket served; "" = any (tests of the store alone)
  std::int64_t quota_bytes_per_person = 200LL * 1024 * 1024;
  std::size_t open_uploads_per_person = 10;
  // A resumable upload untouched this long is dropped with its staged bytes.
  std::chrono::minutes upload_idle_limit{60};
};

class StorageService {
 public:
  StorageService(std::shared_ptr<ObjectStore> objects, rules::RulesTable rules, std::shared_ptr<auth::TokenVerifier> tokens,
                 StorageLimits limits = {});
  ~StorageService();

  http::Response handle(const http::Request& request);

 private:
  struct Upload {
    std::string bucket, name, owner_uid;
    MetadataPatch patch;
    std::int64_t declared_size = -1;
    std::int64_t received = 0;
    std::filesystem::path staged;
    std::chrono::steady_clock::time_point touched;
  };
  struct Target;

  http::Response upload(const Target& t, const http::Request& r, const rules::Principal& who);
  http::Response continue_upload(const Target& t, const http::Request& r, const rules::Principal& who);
  http::Response get(const Target& t, const http::Request& r, const rules::Principal& who);
  http::Response patch(const Target& t, const http::Request& r, const rules::Principal& who);
  http::Response remove(const Target& t, const rules::Principal& who);
  http::Response list(const Target& t, const http::Request& r, const rules::Principal& who);
  // `content_type`/`size`: the object as the write would leave it (create/update).
  bool allowed(const rules::Principal& who, rules::Operation op, const std::string& name,
               const std::string& content_type = {}, std::int64_t size = 0) const;
  // A refusal when storing `size` more bytes as `name` would take `uid` past the quota.
  std::optional<http::Response> over_quota(const std::string& uid, const std::string& bucket, const std::string& name,
                                           std::int64_t size) const;
  void drop_stale_uploads();

  std::shared_ptr<ObjectStore> objects_;
  rules::RulesTable rules_;
  std::shared_ptr<auth::TokenVerifier> tokens_;
  StorageLimits limits_;
  std::mutex uploads_mutex_;
  std::map<std::string, Upload> uploads_;
};

// The error answer: status and a JSON body with a clear message (the SDK reads only the
// status; other clients and people read the message).
http::Response storage_error(int status, std::string message);

}  // namespace kelvari::storage
