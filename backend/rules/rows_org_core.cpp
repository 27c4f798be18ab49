// The organisation's shared documents and each member's own documents. Everything the server
// logic maintains (balances, roles, wallets, ledgers, statistics, notifications' creation) has
// no client write here, so only the admin interface can change it.
#include "rules/catalog.h"

namespace kelvari::rules {

namespace {

// A member may mark their notification read, never back to unread, and touch nothing else.
bool marks_read_only(const RuleContext& c) {
  if (!when::only_changes({"isRead", "readAt"})(c)) return false;
  if (!c.request.after) return false;
  auto it = c.request.after->find("isRead");
  return it != c.request.after->end() && it->second.type() == fs::Value::Type::boolean && it->second.as_boolean();
}

}  // namespace

void add_org_core_rows(RulesTable& table, const RulesSettings&) {
  table.add(Row{"orgs/{orgId}", "members read their organisation"}.read(when::member_of_org));
  table.add(Row{"orgs/{orgId}/services/{serviceId}", "members read the team tree"}.read(when::member_of_org));

  Row profile{"orgs/{orgId}/users/{uid}", "members read profiles; the owner edits only nickname, photo, seen features"};
  profile.read(when::member_of_org);
  profile.update = when::all({when::owner("uid"),
                              when::only_changes({"pseudo", "photoURL", "photoPath", "featuresSeen.*", "updatedAt"})});
  table.add(std::move(profile));

  table.add(Row{"orgs/{orgId}/managerScopes/{uid}", "a manager reads their own scope"}.read(when::owner("uid")));

  Row notification{"orgs/{orgId}/users/{uid}/notifications/{notificationId}",
                   "the owner reads their notifications and marks them read"};
  notification.read(when::owner("uid"));
  notification.update = when::all({when::owner("uid"), marks_read_only});
  table.add(std::move(notification));

  table.add(Row{"orgs/{orgId}/users/{uid}/ledger/{entryId}", "the owner reads their ledger"}.read(when::owner("uid")));
  table.add(Row{"orgs/{orgId}/users/{uid}/engagement/{docId}", "the owner reads their engagement snapshot"}.read(
      when::owner("uid")));
  table.add(Row{"orgs/{orgId}/wallets/{uid}", "the owner reads their wallet"}.read(when::owner("uid")));
}

void add_sandbox_rows(RulesTable& table, const RulesSettings& settings) {
  if (!settings.test_sandbox) return;
  Row sandbox{"sandbox/{rest=**}", "test setting: any signed-in caller, any shape of data"};
  sandbox.read(when::signed_in);
  sandbox.write(when::signed_in);
  table.add(std::move(sandbox));
}

}  // namespace kelvari::rules
