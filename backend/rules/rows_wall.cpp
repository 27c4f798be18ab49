// The Zuzadozu's wall posts, their comments and each member's read status. Members write only
// "user_post" posts in their own name (the name and photo of their profile); the server logic
// writes the announcements. Every member reads every post: the wall's query has no filter, so
// nothing is hidden by `visibleToUids`, which members therefore cannot set. Reactions and the
// comment counter of any post are open to every member within the shapes of
// wall_interactions.h.
#include <set>

#include "rules/catalog.h"
#include "rules/field_checks.h"
#include "rules/wall_interactions.h"

namespace kelvari::rules {

namespace {

using fs::Value;
namespace f = fields;

inline constexpr std::size_t kMaxPostLength = 140;  // code points
constexpr std::size_t kMaxUrlBytes = 2048;
constexpr std::size_t kMaxReadStatusEntries = 10000;

bool is_web_address_or_null(const Value* v) {
  if (f::is_null(v)) return true;
  if (!f::is_string(v) || v->as_string().size() > kMaxUrlBytes) return false;
  const std::string& s = v->as_string();
  return s.starts_with("https://") || s.starts_with("http://");
}

// The document the feed panel writes for the caller's post.
bool is_user_post(const RuleContext& c) {
  static const std::set<std::string> kAllowed = {"id",       "orgId",     "type",      "authorUid", "authorName",
                                                 "authorPhotoURL", "content", "imageURL", "imagePath", "reactions",
                                                 "reactionCounts", "createdAt", "updatedAt"};
  const fs::Map* doc = c.request.after;
  if (!doc || !f::only_keys(*doc, kAllowed)) return false;
  const Value* id = f::get(*doc, "id");
  if (id && !f::is_text(id, c.param("postId"))) return false;
  const Value* content = f::get(*doc, "content");
  const Value* image = f::get(*doc, "imageURL");
  if (!f::is_text_within(content, kMaxPostLength) || !is_web_address_or_null(image)) return false;
  if (content->as_string().empty() && image->is_null()) return false;
  return f::is_text(f::get(*doc, "orgId"), c.param("orgId")) && f::is_text(f::get(*doc, "type"), "user_post") &&
         f::is_text(f::get(*doc, "authorUid"), c.who().uid) &&
         f::is_profile_name(c, f::get(*doc, "authorName"), "Anonyme") &&
         f::is_profile_photo(c, f::get(*doc, "authorPhotoURL")) && f::is_null(f::get(*doc, "imagePath")) &&
         f::is_empty_map(f::get(*doc, "reactions")) && f::is_empty_map(f::get(*doc, "reactionCounts")) &&
         f::is_request_time(c, f::get(*doc, "createdAt")) && f::is_request_time(c, f::get(*doc, "updatedAt"));
}

bool is_own_user_post(const RuleContext& c) {
  const fs::Map* before = c.request.before;
  return before && f::is_text(f::get(*before, "type"), "user_post") &&
         f::is_text(f::get(*before, "authorUid"), c.who().uid);
}

// The author's edit: the text only (within the limit, not emptied unless a picture remains)
// and `updatedAt` at the server's time.
bool is_post_edit(const RuleContext& c) {
  if (!is_own_user_post(c) || !when::only_changes({"content", "updatedAt"})(c)) return false;
  const fs::Map& after = *c.request.after;
  const Value* content = f::get(after, "content");
  const Value* updated = f::get(after, "updatedAt");
  if (!f::is_text_within(content, kMaxPostLength) || !f::is_request_time(c, updated)) return false;
  const Value* image = f::get(after, "imageURL");
  return !content->as_string().empty() || (image && !image->is_null());
}

// `seen`: parent id → how many of its comments the member has seen.
bool is_read_status(const RuleContext& c) {
  const fs::Map* doc = c.request.after;
  if (!doc || !f::only_keys(*doc, std::set<std::string>{"seen", "updatedAt"})) return false;
  const Value* seen = f::get(*doc, "seen");
  if (!seen || !seen->is_map() || seen->as_map().size() > kMaxReadStatusEntries) return false;
  for (const auto& [parent, count] : seen->as_map())
    if (!f::is_integer(&count) || count.as_integer() < 0) return false;
  const Value* updated = f::get(*doc, "updatedAt");
  return !updated || f::is_timestamp(updated);
}

}  // namespace

void add_wall_rows(RulesTable& table, const RulesSettings&) {
  Row post{"orgs/{orgId}/wallPosts/{postId}",
           "members read the wall and post in their own name; authors edit and delete their posts; members react and count comments"};
  post.read(when::member_of_org);
  post.create = when::all({when::member_of_org, is_user_post});
  post.update = when::all({when::member_of_org, [](const RuleContext& c) {
                             return is_reaction_toggle(c) || is_comment_count_step(c) || is_post_edit(c);
                           }});
  post.remove = when::all({when::member_of_org, is_own_user_post});
  table.add(std::move(post));

  add_comment_rows(table, "orgs/{orgId}/wallPosts/{postId}", "postId", "post",
                   [](const RuleContext&, const fs::Map&) { return true; });

  Row status{"orgs/{orgId}/users/{uid}/meta/wallReadStatus", "the owner keeps how many comments they have seen"};
  status.read(when::owner("uid"));
  status.create = status.update = when::all({when::owner("uid"), is_read_status});
  table.add(std::move(status));
}

}  // namespace kelvari::rules
