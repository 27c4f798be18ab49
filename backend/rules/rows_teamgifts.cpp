// Team gifts ("cagnottes"). The organiser writes the draft once, with exactly the creation
// page's fields and their initial values; the server logic then resolves the audience into
// `targetUids`, activates, closes, takes the contributions (callable) and sends, so no member
// changes a team gift afterwards. A team gift is a surprise: its organiser and the invited
// members read it, the beneficiary only once it is "sent". The beneficiary thanks once.
#include <cstdlib>
#include <set>

#include "rules/catalog.h"
#include "rules/field_checks.h"

namespace kelvari::rules {

namespace {

using fs::Value;
namespace f = fields;

constexpr std::size_t kMaxName = 80, kMaxIntro = 500, kMaxThanks = 500;  // code points
constexpr std::size_t kMaxBeneficiaryName = 200;
constexpr std::size_t kMaxAudience = 2000;
constexpr std::size_t kMaxUrlBytes = 2048;
constexpr std::int64_t kDaySeconds = 86400;
constexpr std::int64_t kMaxDeadlineSeconds = 365 * kDaySeconds;
constexpr std::int64_t kClockSkewSeconds = kDaySeconds;  // createdAt comes from the client's clock

bool is_id_list(const Value* v) {
  if (!v || !v->is_array() || v->as_array().size() > kMaxAudience) return false;
  for (const auto& id : v->as_array())
    if (!f::is_string(&id) || id.as_string().empty() || id.as_string().size() > 128) return false;
  return true;
}

bool contains(const Value* list, const std::string& id) {
  for (const auto& v : list->as_array())
    if (v.as_string() == id) return true;
  return false;
}

bool is_photo_or_null(const Value* v) {
  if (f::is_null(v)) return true;
  return f::is_string(v) && v->as_string().size() <= kMaxUrlBytes &&
         (v->as_string().starts_with("https://") || v->as_string().starts_with("http://"));
}

bool near_request_time(const RuleContext& c, const Value* v) {
  return f::is_timestamp(v) && std::llabs(v->as_timestamp().seconds - c.request.time.seconds) <= kClockSkewSeconds;
}

// The audience's lists agree with its type.
bool is_audience(const Value* type, const Value* services, const Value* users) {
  if (!f::is_string(type) || !is_id_list(services) || !is_id_list(users)) return false;
  bool any_service = !services->as_array().empty(), any_user = !users->as_array().empty();
  const std::string& t = type->as_string();
  if (t == "organization") return !any_service && !any_user;
  if (t == "services") return any_service && !any_user;
  if (t == "users") return !any_service && any_user;
  if (t == "mixed") return any_service && any_user;
  return false;
}

bool is_active_member(const RuleContext& c, const std::string& uid) {
  if (!c.request.lookup || uid.empty() || uid.find('/') != std::string::npos) return false;
  auto profile = c.request.lookup("orgs/" + c.param("orgId") + "/users/" + uid);
  if (!profile) return false;
  const Value* active = f::get(*profile, "isActive");
  return active && active->type() == Value::Type::boolean && active->as_boolean();
}

// The document the creation page writes: the caller organises it for an active colleague.
bool is_team_gift_draft(const RuleContext& c) {
  static const std::set<std::string> kFields = {
      "orgId",        "organizerUid",   "organizerName",     "organizerPhotoURL", "beneficiaryUid", "beneficiaryName",
      "beneficiaryPhotoURL", "name",    "occasionType",      "introMessage",      "audienceType",   "audienceServiceIds",
      "audienceUserIds", "targetUids",  "targetCount",       "totalAmount",       "contributionCount", "status",
      "deadline",     "reminderSent",   "sendProcessed",     "closedAt",          "sentAt",         "createdAt",
      "updatedAt"};
  static const std::set<std::string> kOccasions = {"birthday", "farewell", "birth", "congratulations", "other"};
  const fs::Map* doc = c.request.after;
  if (!doc || doc->size() != kFields.size() || !f::only_keys(*doc, kFields)) return false;

  const Value* beneficiary = f::get(*doc, "beneficiaryUid");
  const Value* name = f::get(*doc, "name");
  const Value* intro = f::get(*doc, "introMessage");
  const Value* occasion = f::get(*doc, "occasionType");
  const Value* users = f::get(*doc, "audienceUserIds");
  const Value* deadline = f::get(*doc, "deadline");
  if (!f::is_string(beneficiary) || beneficiary->as_string() == c.who().uid) return false;
  if (!f::is_text_within(name, kMaxName) || name->as_string().empty()) return false;
  if (!f::is_text_within(intro, kMaxIntro) || intro->as_string().empty()) return false;
  if (!f::is_string(occasion) || !kOccasions.contains(occasion->as_string())) return false;
  if (!is_audience(f::get(*doc, "audienceType"), f::get(*doc, "audienceServiceIds"), users)) return false;
  if (contains(users, beneficiary->as_string())) return false;
  if (!f::is_timestamp(deadline) || deadline->as_timestamp() <= c.request.time ||
      deadline->as_timestamp().seconds > c.request.time.seconds + kMaxDeadlineSeconds)
    return false;
  const Value* count = f::get(*doc, "targetCount");
  const Value* total = f::get(*doc, "totalAmount");
  const Value* contributions = f::get(*doc, "contributionCount");
  for (const Value* zero : {count, total, contributions})
    if (!f::is_integer(zero) || zero->as_integer() != 0) return false;
  return f::is_text(f::get(*doc, "orgId"), c.param("orgId")) && f::is_text(f::get(*doc, "organizerUid"), c.who().uid) &&
         f::is_text(f::get(*doc, "organizerName"), "") && f::is_null(f::get(*doc, "organizerPhotoURL")) &&
         f::is_text_within(f::get(*doc, "beneficiaryName"), kMaxBeneficiaryName) &&
         is_photo_or_null(f::get(*doc, "beneficiaryPhotoURL")) && f::is_empty_array(f::get(*doc, "targetUids")) &&
         f::is_text(f::get(*doc, "status"), "draft") && f::is_false(f::get(*doc, "reminderSent")) &&
         f::is_false(f::get(*doc, "sendProcessed")) && f::is_null(f::get(*doc, "closedAt")) &&
         f::is_null(f::get(*doc, "sentAt")) && near_request_time(c, f::get(*doc, "createdAt")) &&
         near_request_time(c, f::get(*doc, "updatedAt")) && is_active_member(c, beneficiary->as_string());
}

// The organiser and the invited members; the beneficiary once it is sent (for queries: one
// pinning the organiser, a target, or the beneficiary with the status "sent").
bool team_gift_reader(const RuleContext& c) {
  if (!when::member_of_org(c)) return false;
  if (when::field_is_caller("organizerUid")(c)) return true;
  if (when::field_is_caller("beneficiaryUid")(c)) return f::is_text(c.resource_field("status"), "sent");
  return when::array_holds_caller("targetUids")(c);
}

// The same for a stored team gift (the parent of a contribution or of the thank-you).
bool reads_stored_team_gift(const RuleContext& c, const fs::Map& gift) {
  const std::string& uid = c.who().uid;
  if (f::is_text(f::get(gift, "organizerUid"), uid)) return true;
  if (f::is_text(f::get(gift, "beneficiaryUid"), uid)) return f::is_text(f::get(gift, "status"), "sent");
  const Value* targets = f::get(gift, "targetUids");
  if (!targets || !targets->is_array()) return false;
  for (const auto& t : targets->as_array())
    if (f::is_text(&t, uid)) return true;
  return false;
}

std::optional<fs::Map> team_gift_of(const RuleContext& c) {
  if (!c.request.lookup) return std::nullopt;
  return c.request.lookup("orgs/" + c.param("orgId") + "/teamGifts/" + c.param("teamGiftId"));
}

bool parent_team_gift_readable(const RuleContext& c) {
  if (!when::member_of_org(c)) return false;
  auto gift = team_gift_of(c);
  return gift && reads_stored_team_gift(c, *gift);
}

// The beneficiary's one thank-you for a sent team gift.
bool is_thank_you(const RuleContext& c) {
  const fs::Map* doc = c.request.after;
  if (c.param("messageId") != "message" || !doc || doc->size() != 3) return false;
  const Value* message = f::get(*doc, "message");
  if (!f::is_text_within(message, kMaxThanks) || message->as_string().empty()) return false;
  if (!f::is_text(f::get(*doc, "beneficiaryUid"), c.who().uid) || !f::is_request_time(c, f::get(*doc, "createdAt")))
    return false;
  auto gift = team_gift_of(c);
  return gift && f::is_text(f::get(*gift, "beneficiaryUid"), c.who().uid) && f::is_text(f::get(*gift, "status"), "sent");
}

}  // namespace

void add_teamgift_rows(RulesTable& table, const RulesSettings&) {
  Row gift{"orgs/{orgId}/teamGifts/{teamGiftId}",
           "the organiser creates the draft; organiser and invited members read it, the beneficiary once sent"};
  gift.read(team_gift_reader);
  gift.create = when::all({when::member_of_org, is_team_gift_draft});
  table.add(std::move(gift));

  table.add(Row{"orgs/{orgId}/teamGifts/{teamGiftId}/contributions/{contributionId}",
                "whoever reads the team gift reads its contributions"}
                .read(parent_team_gift_readable));

  Row thanks{"orgs/{orgId}/teamGifts/{teamGiftId}/thankYou/{messageId}",
             "whoever reads the team gift reads the thank-you; the beneficiary writes it once"};
  thanks.read(parent_team_gift_readable);
  thanks.create = when::all({when::member_of_org, is_thank_you});
  table.add(std::move(thanks));
}

}  // namespace kelvari::rules
