// Gifts, invitations and leaderboards. A gift is a request: its sender writes it once, pending,
// with exactly the fields the gift dialog writes; the server logic moves the coins and
// completes or refuses it, so no member changes a gift afterwards. Completed public gifts are
// the organisation's (the Zuzadozu); every other gift is seen by its two parties only.
// Whoever reads a gift may react to it and answer it with comments (wall_interactions.h).
// Invitations still open and the monthly leaderboards are read by the members; both are
// written by the server logic only.
#include <set>

#include "core/utf8.h"
#include "rules/catalog.h"
#include "rules/wall_interactions.h"

namespace kelvari::rules {

namespace {

using fs::Value;

inline constexpr std::size_t kMaxGiftMessage = 500;  // code points

const Value* field(const fs::Map& m, const char* name) {
  auto it = m.find(name);
  return it == m.end() ? nullptr : &it->second;
}
bool is_string(const Value* v) { return v && v->type() == Value::Type::string; }
bool is_false(const Value* v) { return v && v->type() == Value::Type::boolean && !v->as_boolean(); }
bool is_null(const Value* v) { return v && v->is_null(); }

// The document the gift dialog writes: its sender is the caller, its receiver someone else,
// a whole amount of at least one coin, a message within the limit, pending, unthanked, unread.
bool is_gift_request(const RuleContext& c) {
  static const std::set<std::string> kFields = {"orgId",  "senderUid",   "receiverUid", "amount",   "message",
                                                "isPublic", "status",    "thanked",     "thankMessage", "thankedAt",
                                                "isRead", "readAt",      "createdAt"};
  const fs::Map* doc = c.request.after;
  if (!doc || doc->size() != kFields.size()) return false;
  for (const auto& [key, v] : *doc)
    if (!kFields.contains(key)) return false;

  const Value* org = field(*doc, "orgId");
  const Value* sender = field(*doc, "senderUid");
  const Value* receiver = field(*doc, "receiverUid");
  const Value* amount = field(*doc, "amount");
  const Value* message = field(*doc, "message");
  const Value* is_public = field(*doc, "isPublic");
  const Value* status = field(*doc, "status");
  const Value* created = field(*doc, "createdAt");
  if (!is_string(org) || org->as_string() != c.param("orgId")) return false;
  if (!is_string(sender) || sender->as_string() != c.who().uid) return false;
  if (!is_string(receiver) || receiver->as_string().empty() || receiver->as_string() == c.who().uid) return false;
  if (!amount || amount->type() != Value::Type::integer || amount->as_integer() < 1) return false;
  if (!is_string(message) || fs::code_point_count(message->as_string()) > kMaxGiftMessage) return false;
  if (!is_public || is_public->type() != Value::Type::boolean) return false;
  if (!is_string(status) || status->as_string() != "pending") return false;
  if (!created || created->type() != Value::Type::timestamp) return false;
  return is_false(field(*doc, "thanked")) && is_null(field(*doc, "thankMessage")) && is_null(field(*doc, "thankedAt")) &&
         is_false(field(*doc, "isRead")) && is_null(field(*doc, "readAt"));
}

bool field_equals(const RuleContext& c, const char* name, const Value& expected) {
  const Value* v = c.resource_field(name);
  return v && fs::identical(*v, expected);
}

// A completed public gift (for queries: one that pins both).
bool is_public_completed(const RuleContext& c) {
  return field_equals(c, "status", Value::string("completed")) && field_equals(c, "isPublic", Value::boolean(true));
}

// A stored gift the caller may read (the parent of a comment).
bool gift_readable_by(const RuleContext& c, const fs::Map& gift) {
  const Value* status = field(gift, "status");
  const Value* is_public = field(gift, "isPublic");
  const Value* sender = field(gift, "senderUid");
  const Value* receiver = field(gift, "receiverUid");
  auto is_caller = [&](const Value* v) { return is_string(v) && v->as_string() == c.who().uid; };
  bool public_completed = is_string(status) && status->as_string() == "completed" && is_public &&
                          is_public->type() == Value::Type::boolean && is_public->as_boolean();
  return public_completed || is_caller(sender) || is_caller(receiver);
}

bool gift_reader(const RuleContext& c) {
  return when::member_of_org(c) &&
         (is_public_completed(c) || when::field_is_caller("senderUid")(c) || when::field_is_caller("receiverUid")(c));
}

// The invitation is still open: "pending" or "expired" (for queries: every status the query
// allows is one of them).
bool is_open_invitation(const RuleContext& c) {
  auto open = [](const Value& v) {
    return v.type() == Value::Type::string && (v.as_string() == "pending" || v.as_string() == "expired");
  };
  if (c.request.op == Operation::list) {
    if (!c.request.query) return false;
    auto it = c.request.query->equalities.find("status");
    if (it == c.request.query->equalities.end() || it->second.empty()) return false;
    for (const auto& v : it->second)
      if (!open(v)) return false;
    return true;
  }
  const Value* status = c.resource_field("status");
  return status && open(*status);
}

}  // namespace

void add_social_rows(RulesTable& table, const RulesSettings&) {
  Row gift{"orgs/{orgId}/gifts/{giftId}",
           "the sender requests a gift once, pending; members read completed public gifts, the two parties the rest; readers react and count comments"};
  gift.read(gift_reader);
  gift.create = when::all({when::member_of_org, is_gift_request});
  gift.update = when::all({gift_reader, [](const RuleContext& c) {
                             return is_reaction_toggle(c) || is_comment_count_step(c);
                           }});
  table.add(std::move(gift));
  add_comment_rows(table, "orgs/{orgId}/gifts/{giftId}", "giftId", "gift", gift_readable_by);

  table.add(Row{"orgs/{orgId}/invitations/{invitationId}", "members read the invitations still open"}.read(
      when::all({when::member_of_org, is_open_invitation})));

  table.add(Row{"orgs/{orgId}/leaderboards/{boardId}", "members read the leaderboards"}.read(when::member_of_org));
}

}  // namespace kelvari::rules
