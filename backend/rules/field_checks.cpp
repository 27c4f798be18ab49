#include "rules/field_checks.h"

namespace kelvari::rules::fields {

std::optional<fs::Map> caller_profile(const RuleContext& c) {
  if (!c.request.lookup || c.who().uid.empty() || c.who().uid.find('/') != std::string::npos) return std::nullopt;
  return c.request.lookup("orgs/" + c.param("orgId") + "/users/" + c.who().uid);
}

bool is_profile_name(const RuleContext& c, const fs::Value* name, const std::string& fallback) {
  if (!is_string(name)) return false;
  auto profile = caller_profile(c);
  if (!profile) return false;
  const fs::Value* display = get(*profile, "displayName");
  const fs::Value* pseudo = get(*profile, "pseudo");
  const std::string& wanted = name->as_string();
  bool has_display = is_string(display) && !display->as_string().empty();
  if (has_display && display->as_string() == wanted) return true;
  if (is_string(pseudo) && !pseudo->as_string().empty() && pseudo->as_string() == wanted) return true;
  return !has_display && wanted == fallback;
}

bool is_profile_photo(const RuleContext& c, const fs::Value* photo) {
  if (!photo) return false;
  auto profile = caller_profile(c);
  if (!profile) return false;
  const fs::Value* own = get(*profile, "photoURL");
  bool has_photo = is_string(own) && !own->as_string().empty();
  if (photo->is_null()) return !has_photo;
  return has_photo && is_string(photo) && photo->as_string() == own->as_string();
}

}  // namespace kelvari::rules::fields
