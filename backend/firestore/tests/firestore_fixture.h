/*
 * Gives each test its own document store, with the service and the listen hub built on it, and
 * tears all of that down afterwards. A test commits writes through `commit()`, which returns only
 * after the store's notifications have been waited for, and then reads what a stream sent to a
 * `RecordingSender`. Reading clears the recording, so each expectation covers the messages since
 * the previous read. Names, callers and summaries all assume project "demo-kv", and the write
 * helpers and shortened names assume organisation "o1".
 */
#pragma once
// A real document store in a temporary folder, the Firestore service on it, and a sender that
// records what a stream answers — summarised as short strings so tests read like the wire.
#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <random>

#include "core/document_json.h"
#include "firestore/document_service.h"
#include "firestore/listen_hub.h"
#include "org_policy.h"
#include "stream.h"

namespace kelvari::firestore::testing {

using nlohmann::json;

// The project id has to match the "demo-kv" that `SetUp()` gives the service.
inline const fs::DatabaseId kDb{"demo-kv", "(default)"};

inline std::string name(const std::string& path) { return kDb.documents_root() + "/" + path; }

// The organisation goes into both the claims and the last field; `OrgAccessPolicy` looks at the
// latter. `exp` is in seconds, so a negative offset gives a caller whose token has already run
// out: `member_of("o1", -10)` expired ten seconds ago.
inline auth::Caller member_of(const std::string& org, double exp_offset = 3600) {
  const double now = static_cast<double>(std::chrono::duration_cast<std::chrono::seconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count());
  return {"u-" + org, "", json{{"exp", now + exp_offset}, {"orgId", org}}, org};
}

class RecordingSender : public webchannel::StreamSender {
 public:
  // The lock lets a stream answer from another thread while the test reads.
  void send(const json& message) override {
    std::lock_guard lock(mutex_);
    messages_.push_back(message);
  }
  void fail(int code, std::string_view status, std::string_view message) override {
    std::lock_guard lock(mutex_);
    // A failure is queued like a message, so the summary shows where it fell among the others.
    messages_.push_back({{"error", {{"code", code}, {"status", std::string(status)}, {"message", std::string(message)}}}});
    failed_ = true;
  }
  // Turns true with the first `fail()` and stays so: `take()` empties the messages but leaves this
  // flag.
  bool finished() const override {
    std::lock_guard lock(mutex_);
    return failed_;
  }
  // Messages since the last call.
  std::vector<json> take() {
    std::lock_guard lock(mutex_);
    // Reading and clearing happen under one lock, so a message arriving meanwhile lands in the
    // next call instead of being lost.
    return std::exchange(messages_, {});
  }
  // The same, summarised: "ADD 2", "change rooms/a [2]", "delete rooms/a -[2]", "snapshot", ...
  std::vector<std::string> summary() {
    std::vector<std::string> out;
    for (const auto& m : take()) out.push_back(summarize(m));
    return out;
  }

  static std::string ids(const json& list) {
    std::string out = "[";
    for (std::size_t i = 0; i < list.size(); ++i) out += (i ? "," : "") + std::to_string(list[i].get<int>());
    return out + "]";
  }
  // Names outside "orgs/o1/" stay whole, so a document of another organisation stands out in a
  // failed expectation.
  static std::string short_name(const std::string& full) {
    const std::string root = kDb.documents_root() + "/orgs/o1/";
    return full.rfind(root, 0) == 0 ? full.substr(root.size()) : full;
  }
  static std::string summarize(const json& m) {
    if (m.contains("error")) return "error " + m["error"]["status"].get<std::string>();
    if (m.contains("writeResults")) return "ack " + std::to_string(m["writeResults"].size());
    if (m.contains("streamToken")) return "handshake";
    if (m.contains("targetChange")) {
      const auto& t = m["targetChange"];
      // A target change with neither a type nor target ids concerns the stream as a whole: it
      // marks a consistent snapshot.
      if (!t.contains("targetChangeType") && !t.contains("targetIds")) return "snapshot";
      std::string out = t.value("targetChangeType", "NO_CHANGE");
      for (const auto& id : t["targetIds"]) out += " " + std::to_string(id.get<int>());
      if (t.contains("cause")) out += " cause=" + std::to_string(t["cause"]["code"].get<int>());
      return out;
    }
    if (m.contains("documentChange")) {
      const auto& c = m["documentChange"];
      std::string out = "change " + short_name(c["document"]["name"]) + " " + ids(c["targetIds"]);
      if (c.contains("removedTargetIds")) out += " -" + ids(c["removedTargetIds"]);
      return out;
    }
    if (m.contains("documentDelete")) {
      return "delete " + short_name(m["documentDelete"]["document"]) + " -" + ids(m["documentDelete"]["removedTargetIds"]);
    }
    if (m.contains("documentRemove")) {
      return "remove " + short_name(m["documentRemove"]["document"]) + " -" + ids(m["documentRemove"]["removedTargetIds"]);
    }
    // An unforeseen shape appears as its full JSON, so it fails the comparison visibly instead of
    // being dropped.
    return m.dump();
  }

 private:
  mutable std::mutex mutex_;
  std::vector<json> messages_;
  bool failed_ = false;
};

class StoreFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device rd;
    // The random suffix keeps test processes running side by side out of each other's folders.
    dir_ = std::filesystem::temp_directory_path() /
           ("kelvari-firestore-test-" + std::to_string(rd()) + std::to_string(rd()));
    std::filesystem::create_directories(dir_);
    auto opened = fs::DocumentStore::open(dir_ / "firestore.sqlite");
    ASSERT_TRUE(opened) << opened.error().message();
    store_ = std::shared_ptr<fs::DocumentStore>(std::move(opened).value());
    policy_ = std::make_shared<OrgAccessPolicy>();
    // The callback reads `policy_` when it is called, not a copy taken here.
    service_ = std::make_unique<DocumentService>(store_, [this] { return policy_; }, "demo-kv");
    hub_ = std::make_unique<ListenHub>(*store_);
  }
  // The hub was built on `*store_` by reference, so it goes before the store, and the store is
  // released before its folder is deleted. The `error_code` overload keeps a failed cleanup from
  // throwing.
  void TearDown() override {
    hub_.reset();
    service_.reset();
    store_.reset();
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }

  // Commits proto3-JSON writes as an org member and waits until listeners heard of it.
  void commit(const std::vector<json>& writes, const std::string& org = "o1") {
    auto result = service_->commit(member_of(org), kDb, {{"writes", json(writes)}});
    // A failed ASSERT leaves this helper but not the calling test, which goes on without the wait
    // below.
    ASSERT_TRUE(result) << result.error().message();
    store_->wait_for_notifications();
  }
  // Carries no precondition, so the same helper creates a document or changes an existing one.
  static json set(const std::string& path, const json& fields) {
    return {{"update", {{"name", name("orgs/o1/" + path)}, {"fields", fields}}}};
  }
  static json remove(const std::string& path) { return {{"delete", name("orgs/o1/" + path)}}; }
  // Proto3 JSON writes 64-bit integers as strings: `n(1)` is {"n": {"integerValue": "1"}}.
  static json n(int value) { return {{"n", {{"integerValue", std::to_string(value)}}}}; }

  std::filesystem::path dir_;
  std::shared_ptr<fs::DocumentStore> store_;
  std::shared_ptr<const AccessPolicy> policy_;
  std::unique_ptr<DocumentService> service_;
  std::unique_ptr<ListenHub> hub_;
};

}  // namespace kelvari::firestore::testing
