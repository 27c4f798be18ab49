// A member's engagement snapshot, computed by the server logic; only its owner reads it.
#include "rules/catalog.h"

namespace kelvari::rules {

void add_engagement_rows(RulesTable& table, const RulesSettings&) {
  table.add(Row{"orgs/{orgId}/users/{uid}/engagement/{docId}", "the owner reads their engagement snapshot"}.read(
      when::owner("uid")));
}

}  // namespace kelvari::rules
