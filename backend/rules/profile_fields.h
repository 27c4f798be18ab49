#pragma once
// The profile fields a member edits themselves and colleagues' pages show: each has a shape a
// page can render safely. `pseudo` a trimmed text of 3 to 50 characters; `photoURL` null or the
// download address of the member's own avatar on this backend; `photoPath` null or an object in
// their own avatar folder; every `featuresSeen` entry a boolean or a timestamp.
#include "rules/rules_settings.h"
#include "rules/rules_table.h"

namespace kelvari::rules {

// True when every one of those fields the update changes has its shape (others are not judged
// here: only_changes decides which fields may change).
Predicate valid_profile_edits(const RulesSettings& settings);

}  // namespace kelvari::rules
