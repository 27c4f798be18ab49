#pragma once
// How the server logic reads a member's profile (orgs/{orgId}/users/{uid}): whether the member
// is active, and the name and photo that copies of it (gifts, leaderboards, mails) show.
#include <string>

#include "core/value.h"

namespace kelvari::logic {

// `isActive` is exactly true.
bool is_active_member(const fs::Map& profile);
// `pseudo`, else `displayName`, else `fallback`.
std::string member_name(const fs::Map& profile, const std::string& fallback = "Collègue");
// `photoURL` when it is a non-empty text, else null.
fs::Value member_photo(const fs::Map& profile);

}  // namespace kelvari::logic
