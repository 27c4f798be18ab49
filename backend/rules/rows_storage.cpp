// Storage objects: each member uploads only into their own folders (avatar images, team-gift
// contribution media); members of the organisation read its objects' metadata. Downloads by
// token do not pass through these rows: the token itself is the authorisation.
#include "rules/catalog.h"

namespace kelvari::rules {

namespace {

// The object as written is an image. The storage service accepts an image type only over bytes
// of that image (PNG, JPEG, WebP or GIF), so this also holds for what is stored.
bool is_image(const RuleContext& c) {
  const fs::Value* type = c.request.after ? fs::get_field(*c.request.after, fs::FieldPath({"contentType"})) : nullptr;
  return type && type->type() == fs::Value::Type::string && type->as_string().starts_with("image/");
}

}  // namespace

void add_storage_upload_rows(RulesTable& table, const RulesSettings&) {
  Row avatar{"orgs/{orgId}/users/{uid}/avatar/{file}", "the owner uploads an image as their avatar"};
  avatar.read(when::member_of_org);
  avatar.create = avatar.update = when::all({when::owner("uid"), is_image});
  avatar.remove = when::owner("uid");
  table.add(std::move(avatar));

  Row contribution{"orgs/{orgId}/teamGifts/{teamGiftId}/contributions/{uid}/{file}",
                   "a contributor uploads media for their own team-gift contribution"};
  contribution.read(when::member_of_org);
  contribution.create = contribution.update = contribution.remove = when::owner("uid");
  table.add(std::move(contribution));
}

}  // namespace kelvari::rules
