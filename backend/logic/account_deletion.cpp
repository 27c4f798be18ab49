#include "logic/account_deletion.h"

#include <cstdio>

#include "logic/features.h"
#include "logic/leaderboards.h"

namespace kelvari::logic {

namespace {

using functions::CallOutcome;
using functions::CallRequest;
using functions::CallStatus;

// Sub-collections of a profile that only hold that person's own data.
const char* kPersonalCollections[] = {"notifications", "ledger", "coinEvents", "engagement", "meta"};

Status delete_collection(functions::Admin& admin, const std::string& collection_path) {
  auto docs = admin.list(collection_path);
  if (!docs.ok()) return docs.error();
  std::vector<fs::Write> writes;
  for (const auto& d : docs.value()) {
    auto w = functions::Admin::delete_write(d.path.str());
    if (!w.ok()) return w.error();
    writes.push_back(std::move(w.value()));
    if (writes.size() == 400) {
      auto r = admin.commit(writes);
      if (!r.ok()) return r.error();
      writes.clear();
    }
  }
  if (!writes.empty()) {
    auto r = admin.commit(writes);
    if (!r.ok()) return r.error();
  }
  return Status::OK();
}

Status anonymise(functions::Admin& admin, const std::string& org_id, const std::string& uid, const NameCopy& copy) {
  fs::Query q;
  q.parent = fs::ResourcePath({"orgs", org_id});
  q.collection_id = copy.collection;
  q.all_descendants = true;
  q.where = fs::Filter::compare(fs::FieldPath::parse(copy.uid_field).value(), fs::FieldOp::equal, functions::str(uid));
  auto docs = admin.query(q);
  if (!docs.ok()) return docs.error();
  for (const auto& d : docs.value()) {
    std::vector<functions::FieldUpdate> updates;
    for (const auto& f : copy.name_fields)
      if (fs::get_field(d.fields, fs::FieldPath::parse(f).value())) updates.push_back({f, functions::str(kAnonymousName)});
    for (const auto& f : copy.photo_fields)
      if (fs::get_field(d.fields, fs::FieldPath::parse(f).value())) updates.push_back({f, fs::Value::null()});
    if (updates.empty()) continue;
    Status s = admin.update(d.path.str(), std::move(updates));
    if (!s.ok() && s.code() != StatusCode::not_found) return s;
  }
  return Status::OK();
}

// Events keep a short preview list of participants ({uid, userName, userPhotoURL}).
Status anonymise_event_previews(functions::Admin& admin, const std::string& org_id, const std::string& uid) {
  fs::Query q;
  q.parent = fs::ResourcePath({"orgs", org_id});
  q.collection_id = "events";
  q.where = fs::Filter::compare(fs::FieldPath({"goingUids"}), fs::FieldOp::array_contains, functions::str(uid));
  auto docs = admin.query(q);
  if (!docs.ok()) return docs.error();
  for (const auto& d : docs.value()) {
    auto preview = d.fields.find("goingPreview");
    if (preview == d.fields.end() || !preview->second.is_array()) continue;
    fs::Array entries = preview->second.as_array();
    bool changed = false;
    for (auto& e : entries) {
      if (!e.is_map()) continue;
      auto& m = e.as_map();
      if (functions::string_field(m, "uid") != uid) continue;
      m["userName"] = functions::str(kAnonymousName);
      m["userPhotoURL"] = fs::Value::null();
      changed = true;
    }
    if (!changed) continue;
    Status s = admin.update(d.path.str(), {{"goingPreview", fs::Value::array(std::move(entries))}});
    if (!s.ok() && s.code() != StatusCode::not_found) return s;
  }
  return Status::OK();
}

CallOutcome delete_my_account(functions::Runtime& runtime, const CallRequest& call) {
  // Only the caller's own account, whatever the payload says.
  auto member = functions::require_member(call);
  if (auto* refusal = std::get_if<functions::CallError>(&member)) return *refusal;
  const auto& who = std::get<functions::MemberCaller>(member);
  Status s = erase_member(runtime.admin(), who.org_id, who.uid);
  if (!s.ok()) {
    std::fprintf(stderr, "[deleteMyAccount] %s: %s\n", who.uid.c_str(), s.message().c_str());
    return functions::call_error(CallStatus::internal, "La suppression a échoué.");
  }
  return nlohmann::json::object();
}

}  // namespace

const std::vector<NameCopy>& name_copies() {
  static const std::vector<NameCopy> copies = {
      {"wallPosts", "authorUid", {"authorName"}, {"authorPhotoURL"}},
      {"comments", "authorUid", {"authorName"}, {"authorPhotoURL"}},
      {"gifts", "senderUid", {"senderName"}, {"senderPhotoURL"}},
      {"gifts", "receiverUid", {"receiverName"}, {"receiverPhotoURL"}},
      {"teamGifts", "organizerUid", {"organizerName"}, {"organizerPhotoURL"}},
      {"teamGifts", "beneficiaryUid", {"beneficiaryName"}, {"beneficiaryPhotoURL"}},
      {"contributions", "contributorUid", {"contributorName"}, {"contributorPhotoURL"}},
      {"flashmoods", "createdBy", {"createdByName"}, {}},
      {"rsvps", "uid", {"userName"}, {"userPhotoURL"}},
      {"votes", "uid", {"userName"}, {"userPhotoURL"}},
      {"feedback", "uid", {"userName"}, {}},
  };
  return copies;
}

Status erase_member(functions::Admin& admin, const std::string& org_id, const std::string& uid) {
  // Histories first, while the profile still exists: a failure leaves an account the person can
  // still delete again.
  for (const auto& copy : name_copies()) {
    Status s = anonymise(admin, org_id, uid, copy);
    if (!s.ok()) return s;
  }
  if (Status s = anonymise_event_previews(admin, org_id, uid); !s.ok()) return s;
  const std::string this_month = local_month_of(admin.server_time()).key;
  if (Status s = remove_from_leaderboards(admin, org_id, uid, this_month); !s.ok()) return s;

  std::string profile = "orgs/" + org_id + "/users/" + uid;
  for (const char* sub : kPersonalCollections) {
    Status s = delete_collection(admin, profile + "/" + sub);
    if (!s.ok()) return s;
  }
  auto w1 = functions::Admin::delete_write(profile);
  auto w2 = functions::Admin::delete_write("orgs/" + org_id + "/wallets/" + uid);
  auto w3 = functions::Admin::delete_write("orgs/" + org_id + "/managerScopes/" + uid);
  if (!w1.ok() || !w2.ok() || !w3.ok()) return invalid_argument("bad member path");
  auto committed = admin.commit({w1.value(), w2.value(), w3.value()});
  if (!committed.ok()) return committed.error();

  // The member's own files (avatars) go with the profile; any bucket.
  if (Status gone = admin.delete_objects(profile + "/"); !gone.ok()) return gone;

  Status removed = admin.delete_user(uid);
  if (!removed.ok() && removed.code() != StatusCode::not_found) return removed;
  return Status::OK();
}

namespace {

class MemberEraser final : public backend::AccountEraser {
 public:
  explicit MemberEraser(functions::Runtime& runtime) : runtime_(runtime) {}
  std::optional<std::string> erase(const std::string& uid, const std::string& org_id) override {
    Status s = org_id.empty() ? runtime_.admin().delete_user(uid) : erase_member(runtime_.admin(), org_id, uid);
    if (!s.ok()) return s.message();
    return std::nullopt;
  }

 private:
  functions::Runtime& runtime_;
};

}  // namespace

std::shared_ptr<backend::AccountEraser> member_eraser(functions::Runtime& runtime) {
  return std::make_shared<MemberEraser>(runtime);
}

void register_account_deletion(functions::Runtime& runtime) {
  runtime.callable("deleteMyAccount", [&runtime](const CallRequest& call) { return delete_my_account(runtime, call); });
}

}  // namespace kelvari::logic
