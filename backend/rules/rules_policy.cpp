#include "rules/rules_policy.h"

#include "rules/catalog.h"

namespace kelvari::rules {

namespace {
firestore::AccessDecision to_decision(const Decision& d) {
  return d.allowed ? firestore::AccessDecision::allow() : firestore::AccessDecision::deny(d.message);
}

DocumentLookup lookup_in(std::shared_ptr<fs::DocumentStore> store) {
  if (!store) return {};
  return [store](const std::string& path) -> std::optional<fs::Map> {
    auto p = fs::ResourcePath::parse(path);
    if (!p.ok() || !p->is_document()) return std::nullopt;
    auto got = store->get(p.value());
    if (!got.ok() || !got->document) return std::nullopt;
    return got->document->fields;
  };
}
}  // namespace

Principal principal_of(const firestore::OptionalCaller& caller) {
  if (!caller || caller->uid.empty()) return Principal::anonymous();
  return Principal::user(caller->uid, caller->org_id, caller->email, caller->claims);
}

RulesAccessPolicy::RulesAccessPolicy(RulesSettings settings, std::shared_ptr<fs::DocumentStore> store)
    : settings_(settings), store_(store), access_(document_rules(settings), lookup_in(store)) {}

bool RulesAccessPolicy::sandbox_only_group(const fs::Query& query) const {
  if (!settings_.test_sandbox || !store_ || !query.all_descendants || !query.parent.empty()) return false;
  bool only_sandbox = true;
  auto scanned = store_->scan(query.scope(), nullptr, {}, [&](fs::Document&& doc) {
    only_sandbox = !doc.path.segments().empty() && doc.path.segments().front() == "sandbox";
    return only_sandbox;
  });
  return scanned.ok() && only_sandbox;
}

firestore::AccessDecision RulesAccessPolicy::may_read(const firestore::OptionalCaller& caller, const fs::ResourcePath& path,
                                                      const fs::Document* doc) const {
  return to_decision(access_.may_read(principal_of(caller), path, doc ? &doc->fields : nullptr));
}

firestore::AccessDecision RulesAccessPolicy::may_write(const firestore::OptionalCaller& caller, const fs::ResourcePath& path,
                                                       const fs::Document* before, const fs::Document* after) const {
  // A written document carries the write's time as its update time.
  const fs::Timestamp time = after ? after->update_time : fs::now_timestamp();
  return to_decision(access_.may_write(principal_of(caller), path, before ? &before->fields : nullptr,
                                       after ? &after->fields : nullptr, time));
}

firestore::AccessDecision RulesAccessPolicy::may_query(const firestore::OptionalCaller& caller, const fs::Query& query) const {
  Principal who = principal_of(caller);
  Decision d = access_.may_query(who, query);
  if (!d.allowed && who.signed_in() && sandbox_only_group(query)) return firestore::AccessDecision::allow();
  return to_decision(d);
}

}  // namespace kelvari::rules
