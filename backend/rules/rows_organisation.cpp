// The organisation's shared documents (the organisation, its team tree) and each member's
// profile and manager scope. Roles, balances and scopes are maintained by the server logic:
// a member edits only the profile fields the profile page offers.
#include "rules/catalog.h"
#include "rules/profile_fields.h"

namespace kelvari::rules {

void add_organisation_rows(RulesTable& table, const RulesSettings& settings) {
  table.add(Row{"orgs/{orgId}", "members read their organisation"}.read(when::member_of_org));
  table.add(Row{"orgs/{orgId}/services/{serviceId}", "members read the team tree"}.read(when::member_of_org));

  Row profile{"orgs/{orgId}/users/{uid}", "members read profiles; the owner edits only nickname, photo, seen features"};
  profile.read(when::member_of_org);
  profile.update = when::all({when::owner("uid"),
                              when::only_changes({"pseudo", "photoURL", "photoPath", "featuresSeen.*", "updatedAt"}),
                              valid_profile_edits(settings)});
  table.add(std::move(profile));

  table.add(Row{"orgs/{orgId}/managerScopes/{uid}", "a manager reads their own scope"}.read(when::owner("uid")));
}

}  // namespace kelvari::rules
