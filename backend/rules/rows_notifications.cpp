// A member's notifications: created by the server logic only; the owner reads them and marks
// them read.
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

void add_notification_rows(RulesTable& table, const RulesSettings&) {
  Row notification{"orgs/{orgId}/users/{uid}/notifications/{notificationId}",
                   "the owner reads their notifications and marks them read"};
  notification.read(when::owner("uid"));
  notification.update = when::all({when::owner("uid"), marks_read_only});
  table.add(std::move(notification));
}

}  // namespace kelvari::rules
