#pragma once
// Who may read, write and query which documents. The wire layer asks before every read and
// write; the assembly installs the implementation (the rules table, backend/rules) in a
// PolicySlot before the document service starts, which refuses to start without one.
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "auth/token_verifier.h"
#include "core/document.h"
#include "core/resource_name.h"
#include "firestore/query/query.h"

namespace kelvari::firestore {

// nullopt: the request carried no token.
using OptionalCaller = std::optional<auth::Caller>;

// True when the caller's token has expired (no caller: never). Streams outlive the check made
// at their handshake, so they look again before acting on the caller's behalf.
bool token_expired(const OptionalCaller& caller);

// Says whether the credentials a stream was opened with still hold (nullopt) or why not. Streams
// ask before acting for their caller: tokens expire and accounts get disabled or deleted while
// a stream stays open.
using CredentialCheck = std::function<std::optional<std::string>()>;
// The check that needs nothing but the token's own expiry.
CredentialCheck expiry_check(const OptionalCaller& caller);

struct AccessDecision {
  bool allowed = false;
  std::string message;  // for refusals; contains "permission"

  static AccessDecision allow() { return {true, {}}; }
  static AccessDecision deny(std::string message = "Missing or insufficient permissions.") {
    return {false, std::move(message)};
  }
};

class AccessPolicy {
 public:
  virtual ~AccessPolicy() = default;
  // `doc`: the stored document, nullptr when it does not exist.
  virtual AccessDecision may_read(const OptionalCaller& caller, const fs::ResourcePath& path,
                                  const fs::Document* doc) const = 0;
  // `before`: the stored document or nullptr (a create); `after`: what the write leaves, or
  // nullptr (a delete). A write that changes the document leaves it with the write's time as
  // its update time (the value of its server timestamps).
  virtual AccessDecision may_write(const OptionalCaller& caller, const fs::ResourcePath& path,
                                   const fs::Document* before, const fs::Document* after) const = 0;
  virtual AccessDecision may_query(const OptionalCaller& caller, const fs::Query& query) const = 0;
  // False when decisions depend on paths and the caller only: the wire layer then skips
  // reading documents before writes.
  virtual bool needs_document_content() const { return true; }
};

// Holds the policy in force, published in the module context's services by whoever installs
// the rules; the policy may be replaced at any time (the wire layer reads it per request).
class PolicySlot {
 public:
  explicit PolicySlot(std::shared_ptr<const AccessPolicy> initial) : policy_(std::move(initial)) {}
  void set(std::shared_ptr<const AccessPolicy> policy) {
    std::lock_guard lock(mutex_);
    policy_ = std::move(policy);
  }
  std::shared_ptr<const AccessPolicy> get() const {
    std::lock_guard lock(mutex_);
    return policy_;
  }

 private:
  mutable std::mutex mutex_;
  std::shared_ptr<const AccessPolicy> policy_;
};

}  // namespace kelvari::firestore
