#include "firestore/listen_stream.h"

#include <algorithm>

#include "core/base64.h"
#include "core/document_json.h"

namespace kelvari::firestore {
namespace {

using nlohmann::json;

json target_change(std::string_view type, std::int32_t id) {
  return {{"targetChange", {{"targetChangeType", std::string(type)}, {"targetIds", {id}}}}};
}

json ids_json(const std::set<std::int32_t>& ids) {
  json out = json::array();
  for (auto id : ids) out.push_back(id);
  return out;
}

}  // namespace

ListenStream::ListenStream(DocumentService& service, ListenHub& hub, OptionalCaller caller,
                           fs::DatabaseId db, std::weak_ptr<webchannel::StreamSender> sender,
                           CredentialCheck credentials, std::shared_ptr<CallerTargets> targets,
                           ListenLimits limits)
    : service_(service),
      hub_(hub),
      caller_(std::move(caller)),
      credentials_(credentials ? std::move(credentials) : expiry_check(caller_)),
      db_(std::move(db)),
      sender_(std::move(sender)),
      caller_targets_(targets ? std::move(targets) : std::make_shared<CallerTargets>()),
      limits_(limits) {}

std::string ListenStream::caller_key() const { return caller_ ? caller_->uid : std::string(); }

void ListenStream::send(const json& message) {
  if (auto sender = sender_.lock()) sender->send(message);
}

bool ListenStream::check_token() {
  const auto refused = credentials_();
  if (!refused) return true;
  if (auto sender = sender_.lock()) sender->fail(16, "UNAUTHENTICATED", *refused);
  closed_ = true;
  drop_all_targets_locked();
  return false;
}

std::string ListenStream::resume_token(std::int64_t sequence) const {
  std::string bytes(8, '\0');
  for (int i = 7; i >= 0; --i) {
    bytes[static_cast<std::size_t>(i)] = static_cast<char>(sequence & 0xFF);
    sequence >>= 8;
  }
  return base64_encode(bytes);
}

void ListenStream::on_message(const json& message) {
  std::lock_guard lock(mutex_);
  webchannel::HeldOutput burst(sender_.lock());
  if (closed_ || !check_token()) return;
  if (message.contains("addTarget")) {
    add_target(message["addTarget"]);
  } else if (message.contains("removeTarget")) {
    const auto& id = message["removeTarget"];
    if (!id.is_number_integer()) {
      if (auto sender = sender_.lock()) {
        sender->fail(3, "INVALID_ARGUMENT", "removeTarget must be a target id.");
      }
      return;
    }
    remove_target(id.get<std::int32_t>());
  }
  // Other messages (labels only, the database alone) change nothing.
}

void ListenStream::on_close() {
  std::lock_guard lock(mutex_);
  closed_ = true;
  drop_all_targets_locked();
}

void ListenStream::drop_all_targets_locked() {
  for (auto& [id, t] : targets_) unwatch_keys(t);
  caller_targets_->release(caller_key(), targets_.size());
  targets_.clear();
}

void ListenStream::refuse_target(std::int32_t id, const Status& error) {
  json change = target_change("REMOVE", id);
  change["targetChange"]["cause"] = {{"code", status_number(error.code())},
                                     {"message", error.message()}};
  send(change);
}

void ListenStream::drop_target_locked(std::int32_t id) {
  auto it = targets_.find(id);
  if (it == targets_.end()) return;
  unwatch_keys(it->second);
  targets_.erase(it);
  caller_targets_->release(caller_key());
}

void ListenStream::remove_target(std::int32_t id) {
  drop_target_locked(id);
  send(target_change("REMOVE", id));
}

void ListenStream::add_target(const json& add) {
  if (!add.is_object() || !add.contains("targetId") || !add["targetId"].is_number_integer()) {
    if (auto sender = sender_.lock()) {
      sender->fail(3, "INVALID_ARGUMENT", "addTarget needs an integer targetId.");
    }
    return;
  }
  Target t;
  t.id = add["targetId"].get<std::int32_t>();
  const bool resumed = add.contains("resumeToken") || add.contains("readTime");
  // A re-used id replaces the old target (the client removes it first, but need not).
  drop_target_locked(t.id);
  if (targets_.size() >= limits_.targets_per_stream) {
    return refuse_target(t.id, {StatusCode::resource_exhausted,
                                "Too many listen targets on this stream (at most " +
                                    std::to_string(limits_.targets_per_stream) + ")."});
  }

  const auto policy = service_.policy();
  if (add.contains("documents")) {
    const auto& docs = add["documents"];
    if (!docs.is_object() || !docs.contains("documents") || !docs["documents"].is_array() ||
        docs["documents"].empty()) {
      refuse_target(t.id, invalid_argument("A documents target needs document names."));
      return;
    }
    if (docs["documents"].size() > limits_.documents_per_target) {
      return refuse_target(t.id, {StatusCode::resource_exhausted,
                                  "Too many documents in one target (at most " +
                                      std::to_string(limits_.documents_per_target) + ")."});
    }
    for (const auto& name : docs["documents"]) {
      if (!name.is_string()) {
        refuse_target(t.id, invalid_argument("Document names must be strings."));
        return;
      }
      auto path = fs::parse_name_in(name.get<std::string>(), db_);
      if (!path) return refuse_target(t.id, path.error());
      if (!path->is_document()) {
        return refuse_target(t.id, invalid_argument("'" + name.get<std::string>() +
                                                        "' is not a document name."));
      }
      t.keys.push_back(ListenHub::document_key(*path));
      t.documents.push_back(std::move(path).value());
    }
  } else if (add.contains("query")) {
    const auto& q = add["query"];
    if (!q.is_object() || !q.contains("parent") || !q["parent"].is_string() ||
        !q.contains("structuredQuery")) {
      return refuse_target(t.id, invalid_argument("A query target needs a parent and a structuredQuery."));
    }
    auto parent = fs::query_parent_from_name(q["parent"].get<std::string>(), db_);
    if (!parent) return refuse_target(t.id, parent.error());
    auto query = fs::query_from_json(q["structuredQuery"], *parent, db_);
    if (!query) return refuse_target(t.id, query.error());
    t.is_query = true;
    t.query = std::move(query).value();
    if (auto decision = policy->may_query(caller_, t.query); !decision.allowed) {
      return refuse_target(t.id, permission_denied(decision));
    }
    t.keys.push_back(t.query.all_descendants
                         ? ListenHub::group_key(t.query.collection_id)
                         : ListenHub::collection_key(t.query.parent.child(t.query.collection_id)));
  } else {
    return refuse_target(t.id, invalid_argument("A target needs documents or a query."));
  }

  if (!caller_targets_->acquire(caller_key(), limits_.targets_per_caller)) {
    return refuse_target(t.id, {StatusCode::resource_exhausted,
                                "Too many listen targets for this account (at most " +
                                    std::to_string(limits_.targets_per_caller) + " over all its streams)."});
  }
  // From here on every refusal gives the count back.
  auto give_back = [&] { caller_targets_->release(caller_key()); };

  // Watch before reading: a commit landing meanwhile is delivered after this snapshot (the
  // change batch waits for this stream's lock), so nothing falls between the two.
  watch_keys(t);

  std::vector<fs::Document> initial;
  fs::Timestamp read_time;
  if (t.is_query) {
    auto result = fs::run_query(service_.store(), t.query);
    if (!result) {
      unwatch_keys(t);
      give_back();
      return refuse_target(t.id, result.error());
    }
    read_time = result->read_time;
    t.read_sequence = result->sequence;
    initial = std::move(result->documents);
    for (const auto& doc : initial) {
      if (auto decision = policy->may_read(caller_, doc.path, &doc); !decision.allowed) {
        unwatch_keys(t);
        give_back();
        return refuse_target(t.id, permission_denied(decision));
      }
    }
    if (t.query.limit || t.query.offset > 0) t.window = initial;
  } else {
    auto result = service_.store().batch_get(t.documents);
    if (!result) {
      unwatch_keys(t);
      give_back();
      return refuse_target(t.id, result.error());
    }
    read_time = result->read_time;
    t.read_sequence = result->sequence;
    for (auto& [path, doc] : result->documents) {
      auto decision = policy->may_read(caller_, path, doc ? &*doc : nullptr);
      if (!decision.allowed) {
        unwatch_keys(t);
        give_back();
        return refuse_target(t.id, permission_denied(decision));
      }
      if (doc) initial.push_back(std::move(*doc));
    }
  }

  send(target_change("ADD", t.id));
  // The client may hold documents from an earlier stream that have gone since: RESET makes it
  // drop them, and it checks any it still has in cache one by one.
  if (resumed) send(target_change("RESET", t.id));
  for (const auto& doc : initial) {
    t.members.insert(doc.path);
    send({{"documentChange", {{"document", fs::document_to_json(doc, db_)}, {"targetIds", {t.id}}}}});
  }
  json current = target_change("CURRENT", t.id);
  current["targetChange"]["resumeToken"] = resume_token(t.read_sequence);
  send(current);
  const std::int32_t id = t.id;
  targets_[id] = std::move(t);
  send_snapshot(std::max(read_time, last_read_time_));
}

void ListenStream::watch_keys(const Target& t) {
  const auto self = shared_from_this();
  for (const auto& key : t.keys) hub_.watch(key, self, t.id);
}

void ListenStream::unwatch_keys(const Target& t) {
  for (const auto& key : t.keys) hub_.unwatch(key, this, t.id);
}

bool ListenStream::relevant(const Target& t, const fs::ResourcePath& path) const {
  if (!t.is_query) return std::find(t.documents.begin(), t.documents.end(), path) != t.documents.end();
  return t.query.scope().contains(path);
}

bool ListenStream::readable(const fs::Document& doc) const {
  const auto policy = service_.policy();
  if (!policy->needs_document_content()) return true;
  return policy->may_read(caller_, doc.path, &doc).allowed;
}

bool ListenStream::matches(const Target& t, const fs::Document& doc) const {
  if (!readable(doc)) return false;
  return !t.is_query || fs::matches(t.query, doc);
}

void ListenStream::apply_unlimited(Target& t, const fs::DocumentChange& c, Deltas& out) {
  const bool was = t.members.count(c.path) > 0;
  const bool now = c.after && matches(t, *c.after);
  if (now) {
    t.members.insert(c.path);
    auto& d = out[c.path];
    d.document = *c.after;
    d.added.insert(t.id);
  } else if (was) {
    t.members.erase(c.path);
    auto& d = out[c.path];
    d.removed.insert(t.id);
    if (!c.after) d.deleted = true;
  }
}

bool ListenStream::apply_limited(Target& t, const fs::DocumentChange& c, Deltas& out) {
  if (!c.after || !matches(t, *c.after) || !t.query.limit) return false;
  const auto limit = static_cast<std::size_t>(std::max<std::int64_t>(*t.query.limit, 0));
  auto& window = t.window;
  const bool enters = window.size() < limit || fs::compare(t.query, *c.after, window.back()) < 0;
  if (!enters) return false;
  auto pos = std::upper_bound(window.begin(), window.end(), *c.after,
                              [&](const fs::Document& a, const fs::Document& b) {
                                return fs::compare(t.query, a, b) < 0;
                              });
  window.insert(pos, *c.after);
  t.members.insert(c.path);
  auto& d = out[c.path];
  d.document = *c.after;
  d.added.insert(t.id);
  while (window.size() > limit) {
    const fs::ResourcePath evicted = window.back().path;
    window.pop_back();
    t.members.erase(evicted);
    auto& e = out[evicted];
    // A document that entered and left within this commit was never sent for this target.
    if (!e.added.erase(t.id)) e.removed.insert(t.id);
  }
  return true;
}

std::optional<fs::Timestamp> ListenStream::refill_window(Target& t, Deltas& out) {
  auto result = fs::run_query(service_.store(), t.query);
  if (!result) {
    refuse_target(t.id, result.error());
    drop_target_locked(t.id);
    return std::nullopt;
  }
  std::map<fs::ResourcePath, fs::Timestamp> before;
  for (const auto& doc : t.window) before[doc.path] = doc.update_time;
  std::set<fs::ResourcePath> members;
  std::vector<fs::Document> window;
  for (auto& doc : result->documents) {
    if (!readable(doc)) continue;
    members.insert(doc.path);
    auto old = before.find(doc.path);
    if (old == before.end() || old->second != doc.update_time) {
      auto& d = out[doc.path];
      d.document = doc;
      d.added.insert(t.id);
    }
    window.push_back(std::move(doc));
  }
  for (const auto& path : t.members) {
    if (members.count(path)) continue;
    out[path].removed.insert(t.id);
  }
  t.members = std::move(members);
  t.window = std::move(window);
  t.read_sequence = result->sequence;
  return result->read_time;
}

void ListenStream::on_changes(const fs::ChangeBatch& batch, const TargetChanges& changes) {
  std::lock_guard lock(mutex_);
  if (closed_ || targets_.empty() || !check_token()) return;
  webchannel::HeldOutput burst(sender_.lock());
  Deltas out;
  fs::Timestamp read_time = std::max(last_read_time_, batch.commit_time);
  for (const auto& [id, target_changes] : changes) {
    auto it = targets_.find(id);
    if (it == targets_.end()) continue;  // dropped since (or re-added: relevant() decides)
    Target& t = it->second;
    // Commits the target's last read already reflects were sent with it.
    if (batch.sequence <= t.read_sequence) continue;
    t.read_sequence = batch.sequence;
    apply_changes(t, target_changes, out, read_time);
  }
  // Deletions among removals are reported as such.
  for (const auto& change : batch.changes) {
    if (change.after) continue;
    if (auto d = out.find(change.path); d != out.end()) d->second.deleted = true;
  }
  if (out.empty()) return;
  send_deltas(out, read_time);
  send_snapshot(read_time);
}

void ListenStream::apply_changes(Target& t, const std::vector<const fs::DocumentChange*>& changes, Deltas& out,
                                 fs::Timestamp& read_time) {
  if (t.is_query && (t.query.limit || t.query.offset > 0)) {
    // A member that changed may leave the window or move within it, and what replaces it
    // is only known to the store: run the query again. Newcomers fit in without that
    // (unless an offset skips documents this stream never saw).
    bool member_touched = false;
    for (const auto* c : changes) {
      if (!relevant(t, c->path)) continue;
      if (t.members.count(c->path) || t.query.offset > 0) member_touched = true;
    }
    if (member_touched) {
      if (auto when = refill_window(t, out)) read_time = std::max(read_time, *when);
    } else {
      for (const auto* c : changes) {
        if (relevant(t, c->path)) apply_limited(t, *c, out);
      }
    }
    return;
  }
  for (const auto* c : changes) {
    if (relevant(t, c->path)) apply_unlimited(t, *c, out);
  }
}

void ListenStream::send_deltas(const Deltas& deltas, fs::Timestamp read_time) {
  const std::string when = fs::format_rfc3339(read_time);
  for (const auto& [path, d] : deltas) {
    if (d.document && !d.added.empty()) {
      json change = {{"document", fs::document_to_json(*d.document, db_)},
                     {"targetIds", ids_json(d.added)}};
      if (!d.removed.empty()) change["removedTargetIds"] = ids_json(d.removed);
      send({{"documentChange", std::move(change)}});
    } else if (!d.removed.empty()) {
      const char* kind = d.deleted ? "documentDelete" : "documentRemove";
      send({{kind,
             {{"document", fs::full_name(db_, path)},
              {"removedTargetIds", ids_json(d.removed)},
              {"readTime", when}}}});
    }
  }
}

void ListenStream::send_snapshot(fs::Timestamp read_time) {
  last_read_time_ = read_time;
  send({{"targetChange", {{"readTime", fs::format_rfc3339(read_time)}}}});
}

}  // namespace kelvari::firestore
