#pragma once
// `deleteMyAccount`: the caller's personal data goes (profile, wallet, notifications, ledger and
// the rest of the profile's sub-collections, the files under the profile's storage folder such
// as avatars, the sign-in account), and the organisation's
// histories keep the records but no name: every document that copied the person's name or
// photo next to their id gets "Anonyme" and no photo. The person leaves this month's
// leaderboards and is "Anonyme" in past months'.
#include <memory>
#include <string>
#include <vector>

#include "module/account_eraser.h"
#include "core/result.h"
#include "functions/runtime.h"

namespace kelvari::logic {

inline constexpr const char* kAnonymousName = "Anonyme";

// Where a document copies a person's name: the collection (below "orgs/{orgId}/", searched as a
// collection group so nested ones are found), the field holding their uid, and the fields
// holding the copied name and photo.
struct NameCopy {
  std::string collection;  // e.g. "wallPosts", "rsvps"
  std::string uid_field;
  std::vector<std::string> name_fields;
  std::vector<std::string> photo_fields;
};
const std::vector<NameCopy>& name_copies();

// The erasure the sign-in service runs for its own delete (the SDK's deleteUser()): the same as
// the callable's for a member of an organisation; for an account without one, only the account.
std::shared_ptr<backend::AccountEraser> member_eraser(functions::Runtime& runtime);

// Erases one member; used by the callable and by tests. Idempotent: running it again after a
// partial failure finishes the work.
Status erase_member(functions::Admin& admin, const std::string& org_id, const std::string& uid);

}  // namespace kelvari::logic
