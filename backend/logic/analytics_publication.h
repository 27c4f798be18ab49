#pragma once
// Manager statistics: counting check-ins and publishing completed weeks.
//
// Counting: after each check-in one transaction adds it to the backend-only accumulator
// orgs/{orgId}/stats/week_{weekKey}_{serviceId|none} (counts by status, sums per dimension,
// `counted.{uid}`), so a replayed trigger adds nothing. A check-in for a week already
// published counts nowhere: published weeks never change.
//
// Publishing a completed week W (once, marked by stats/published_{W}): the accumulators are
// summed up the scope tree, the anonymity rule (analytics_tree.h) decides what is shown, and
// weekly_{scope}_{W}, pulse_{scope}, analytics_{scope} of every scope and the marker are
// committed together. Weeks are published in order: the weeks after the last published one up
// to the last completed week. The week in progress is never published.
#include <optional>
#include <string>

#include "core/document.h"
#include "core/result.h"
#include "core/timestamp.h"
#include "functions/admin.h"

namespace kelvari::logic {

std::string accumulator_path(const std::string& org_id, const std::string& week_key, const std::string& service_id);

// Adds a check-in (id "{uid}_{weekKey}") to its week's accumulator, once.
Status count_checkin(functions::Admin& admin, const std::string& org_id, const std::string& checkin_id,
                         const fs::Map& checkin);

// Recounts an unpublished week's accumulators from its check-ins (a published week is left alone).
Status rebuild_week(functions::Admin& admin, const std::string& org_id, const std::string& week_key);

// Publishes week W of an organisation; false when it was already published.
Result<bool> publish_week(functions::Admin& admin, const std::string& org_id, const std::string& week_key);

struct AnalyticsRun {
  int organisations = 0, weeks_published = 0, failed = 0;
};
// For every organisation, every unpublished completed week after its last published one (at
// most a year back): rebuilds its accumulators, then publishes it.
AnalyticsRun run_analytics(functions::Admin& admin, fs::Timestamp now);

}  // namespace kelvari::logic
