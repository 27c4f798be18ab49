#pragma once
// One Listen stream: the client's targets (documents or queries), their current members, and
// the ListenResponse messages that keep the client's view equal to the store's.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "firestore/document_service.h"
#include "firestore/listen_hub.h"
#include "firestore/listen_limits.h"
#include "firestore/query/query.h"
#include "stream.h"

namespace kelvari::firestore {

class ListenStream final : public webchannel::StreamHandler,
                           public ChangeSink,
                           public std::enable_shared_from_this<ListenStream> {
 public:
  // `targets`: the count of every stream's targets per caller (one per backend); nullptr = this
  // stream's own.
  ListenStream(DocumentService& service, ListenHub& hub, OptionalCaller caller, fs::DatabaseId db,
               std::weak_ptr<webchannel::StreamSender> sender, CredentialCheck credentials = {},
               std::shared_ptr<CallerTargets> targets = nullptr, ListenLimits limits = {});

  void on_message(const nlohmann::json& message) override;
  void on_close() override;
  std::string caller_key() const override;
  void on_changes(const fs::ChangeBatch& batch, const TargetChanges& changes) override;

 private:
  struct Target {
    std::int32_t id = 0;
    bool is_query = false;
    std::vector<fs::ResourcePath> documents;  // document targets
    fs::Query query;                          // query targets
    std::vector<std::string> keys;            // hub registrations
    std::set<fs::ResourcePath> members;       // what the client holds for this target
    std::vector<fs::Document> window;         // limit queries: the members, in query order
    std::int64_t read_sequence = 0;           // the last commit the members reflect
  };
  // One document's effect on the targets within one commit.
  struct DocumentDelta {
    std::optional<fs::Document> document;  // the version to send, when it is in a target now
    std::set<std::int32_t> added;
    std::set<std::int32_t> removed;
    bool deleted = false;
  };
  using Deltas = std::map<fs::ResourcePath, DocumentDelta>;

  void add_target(const nlohmann::json& add);
  void remove_target(std::int32_t id);
  void refuse_target(std::int32_t id, const Status& error);
  void drop_target_locked(std::int32_t id);
  void drop_all_targets_locked();
  bool relevant(const Target& t, const fs::ResourcePath& path) const;
  bool matches(const Target& t, const fs::Document& doc) const;
  bool readable(const fs::Document& doc) const;
  void apply_unlimited(Target& t, const fs::DocumentChange& c, Deltas& out);
  bool apply_limited(Target& t, const fs::DocumentChange& c, Deltas& out);
  std::optional<fs::Timestamp> refill_window(Target& t, Deltas& out);
  void send_deltas(const Deltas& deltas, fs::Timestamp read_time);
  void send_snapshot(fs::Timestamp read_time);
  void send(const nlohmann::json& message);
  bool check_token();
  void watch_keys(const Target& t);
  void unwatch_keys(const Target& t);
  void apply_changes(Target& t, const std::vector<const fs::DocumentChange*>& changes, Deltas& out,
                     fs::Timestamp& read_time);
  std::string resume_token(std::int64_t sequence) const;

  DocumentService& service_;
  ListenHub& hub_;
  const OptionalCaller caller_;
  const CredentialCheck credentials_;
  const fs::DatabaseId db_;
  std::weak_ptr<webchannel::StreamSender> sender_;
  const std::shared_ptr<CallerTargets> caller_targets_;
  const ListenLimits limits_;

  std::mutex mutex_;  // serialises client messages and change batches
  std::map<std::int32_t, Target> targets_;
  fs::Timestamp last_read_time_;
  bool closed_ = false;
};

}  // namespace kelvari::firestore
