// Storage objects: each member uploads only into their own folders (avatar, team-gift
// contribution media); members of the organisation read its objects' metadata. Downloads by
// token do not pass through these rows: the token itself is the authorisation.
#include "rules/catalog.h"

namespace kelvari::rules {

void add_storage_upload_rows(RulesTable& table, const RulesSettings&) {
  Row avatar{"orgs/{orgId}/users/{uid}/avatar/{file}", "the owner uploads their avatar"};
  avatar.read(when::member_of_org);
  avatar.create = avatar.update = avatar.remove = when::owner("uid");
  table.add(std::move(avatar));

  Row contribution{"orgs/{orgId}/teamGifts/{teamGiftId}/contributions/{uid}/{file}",
                   "a contributor uploads media for their own team-gift contribution"};
  contribution.read(when::member_of_org);
  contribution.create = contribution.update = contribution.remove = when::owner("uid");
  table.add(std::move(contribution));
}

}  // namespace kelvari::rules
