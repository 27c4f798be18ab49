#include "logic/member_profile.h"

#include "functions/admin.h"

namespace kelvari::logic {

bool is_active_member(const fs::Map& profile) {
  auto it = profile.find("isActive");
  return it != profile.end() && it->second.type() == fs::Value::Type::boolean && it->second.as_boolean();
}

std::string member_name(const fs::Map& profile, const std::string& fallback) {
  for (const char* field : {"pseudo", "displayName"}) {
    std::string s = functions::string_field(profile, field);
    if (!s.empty()) return s;
  }
  return fallback;
}

fs::Value member_photo(const fs::Map& profile) {
  std::string url = functions::string_field(profile, "photoURL");
  return url.empty() ? fs::Value::null() : fs::Value::string(url);
}

}  // namespace kelvari::logic
