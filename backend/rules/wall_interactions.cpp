#include "rules/wall_interactions.h"

#include <initializer_list>
#include <set>

#include "rules/field_checks.h"

namespace kelvari::rules {

namespace {

using fs::Value;
namespace f = fields;

constexpr std::size_t kMaxEmojiBytes = 64;
constexpr std::size_t kMaxUrlBytes = 2048;

const fs::Map& map_or_empty(const Value* v) {
  static const fs::Map kEmpty;
  return v && v->is_map() ? v->as_map() : kEmpty;
}

// Both documents hold the same fields, apart from `skip`; a changed `updatedAt` must be the
// request's server time.
bool same_except(const RuleContext& c, std::initializer_list<std::string_view> skip) {
  const fs::Map* before = c.request.before;
  const fs::Map* after = c.request.after;
  if (!before || !after) return false;
  auto skipped = [&](const std::string& key) {
    for (auto s : skip)
      if (key == s) return true;
    return false;
  };
  auto differs = [](const Value* a, const Value* b) { return !a || !b || !fs::identical(*a, *b); };
  for (const auto& [key, v] : *before)
    if (!skipped(key) && key != "updatedAt" && differs(&v, f::get(*after, key))) return false;
  for (const auto& [key, v] : *after) {
    if (skipped(key)) continue;
    const Value* old = f::get(*before, key);
    if (key == "updatedAt") {
      if (differs(old, &v) && !f::is_request_time(c, &v)) return false;
    } else if (!old) {
      return false;
    }
  }
  return true;
}

std::int64_t integer_or_zero(const Value* v) { return f::is_integer(v) ? v->as_integer() : 0; }

bool holds(const fs::Array& list, const std::string& uid) {
  for (const auto& v : list)
    if (f::is_text(&v, uid)) return true;
  return false;
}

// The list after adding or removing `uid` as arrayUnion / arrayRemove leave it.
fs::Array toggled(const fs::Array& list, const std::string& uid, bool remove) {
  fs::Array out;
  for (const auto& v : list)
    if (!remove || !f::is_text(&v, uid)) out.push_back(v);
  if (!remove) out.push_back(Value::string(uid));
  return out;
}

bool same_list(const fs::Array& a, const fs::Array& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (!fs::identical(a[i], b[i])) return false;
  return true;
}

}  // namespace

bool is_reaction_toggle(const RuleContext& c) {
  if (!same_except(c, {"reactions", "reactionCounts"})) return false;
  const Value* lists_after = f::get(*c.request.after, "reactions");
  const Value* counts_after = f::get(*c.request.after, "reactionCounts");
  if (!lists_after || !lists_after->is_map() || !counts_after || !counts_after->is_map()) return false;
  const fs::Map& lists0 = map_or_empty(f::get(*c.request.before, "reactions"));
  const fs::Map& counts0 = map_or_empty(f::get(*c.request.before, "reactionCounts"));
  const fs::Map& lists1 = lists_after->as_map();
  const fs::Map& counts1 = counts_after->as_map();
  if (lists1.size() > kMaxReactionEmoji || counts1.size() > kMaxReactionEmoji) return false;

  // Exactly one emoji changes.
  std::set<std::string> changed;
  auto compare = [&](const fs::Map& a, const fs::Map& b) {
    for (const auto& [emoji, v] : a) {
      const Value* other = f::get(b, emoji);
      if (!other || !fs::identical(v, *other)) changed.insert(emoji);
    }
  };
  compare(lists0, lists1);
  compare(lists1, lists0);
  compare(counts0, counts1);
  compare(counts1, counts0);
  if (changed.size() != 1) return false;
  const std::string& emoji = *changed.begin();
  if (emoji.empty() || emoji.size() > kMaxEmojiBytes) return false;

  static const fs::Array kNone;
  const Value* before_list = f::get(lists0, emoji);
  const Value* after_list = f::get(lists1, emoji);
  const Value* after_count = f::get(counts1, emoji);
  if (before_list && !before_list->is_array()) return false;
  if (!after_list || !after_list->is_array() || !f::is_integer(after_count)) return false;
  const fs::Array& old_list = before_list ? before_list->as_array() : kNone;
  const std::string& uid = c.who().uid;
  const bool removing = holds(old_list, uid);
  const std::int64_t step = removing ? -1 : 1;
  return same_list(after_list->as_array(), toggled(old_list, uid, removing)) &&
         after_count->as_integer() == integer_or_zero(f::get(counts0, emoji)) + step &&
         after_count->as_integer() == static_cast<std::int64_t>(after_list->as_array().size());
}

bool is_comment_count_step(const RuleContext& c) {
  if (!same_except(c, {"commentCount"})) return false;
  const Value* before = f::get(*c.request.before, "commentCount");
  const Value* after = f::get(*c.request.after, "commentCount");
  if ((before && !f::is_integer(before)) || !f::is_integer(after)) return false;
  std::int64_t delta = after->as_integer() - integer_or_zero(before);
  return (delta == 1 || delta == -1) && after->as_integer() >= 0;
}

namespace {

struct CommentShape {
  std::string parent_param;
  std::string parent_type;
};

bool is_web_address(const Value* v) {
  if (!f::is_string(v) || v->as_string().size() > kMaxUrlBytes) return false;
  const std::string& s = v->as_string();
  return s.starts_with("https://") || s.starts_with("http://");
}

// The document the comment composer writes for the caller.
bool is_new_comment(const RuleContext& c, const CommentShape& shape) {
  static const std::set<std::string> kAllowed = {"id",       "orgId",   "parentType", "parentId",  "authorUid",
                                                 "authorName", "authorPhotoURL", "content", "imageURL",
                                                 "createdAt", "reactions", "reactionCounts"};
  const fs::Map* doc = c.request.after;
  if (!doc || !f::only_keys(*doc, kAllowed)) return false;
  const Value* id = f::get(*doc, "id");
  if (id && !f::is_text(id, c.param("commentId"))) return false;
  for (const char* maps : {"reactions", "reactionCounts"}) {
    const Value* v = f::get(*doc, maps);
    if (v && !f::is_empty_map(v)) return false;
  }
  const Value* content = f::get(*doc, "content");
  const Value* image = f::get(*doc, "imageURL");
  if (!f::is_text_within(content, kMaxCommentLength)) return false;
  if (image && !is_web_address(image)) return false;
  if (content->as_string().empty() && !image) return false;
  return f::is_text(f::get(*doc, "orgId"), c.param("orgId")) &&
         f::is_text(f::get(*doc, "parentType"), shape.parent_type) &&
         f::is_text(f::get(*doc, "parentId"), c.param(shape.parent_param)) &&
         f::is_text(f::get(*doc, "authorUid"), c.who().uid) &&
         f::is_profile_name(c, f::get(*doc, "authorName"), "Utilisateur") &&
         f::is_profile_photo(c, f::get(*doc, "authorPhotoURL")) && f::is_request_time(c, f::get(*doc, "createdAt"));
}

// The author changes the text (within the limit, not emptied unless a picture remains).
bool is_comment_edit(const RuleContext& c) {
  if (!same_except(c, {"content"})) return false;
  const Value* content = f::get(*c.request.after, "content");
  if (!f::is_text_within(content, kMaxCommentLength)) return false;
  return !content->as_string().empty() || f::get(*c.request.after, "imageURL");
}

bool stored_author_is_caller(const RuleContext& c) {
  return c.request.before && f::is_text(f::get(*c.request.before, "authorUid"), c.who().uid);
}

}  // namespace

void add_comment_rows(RulesTable& table, const std::string& parent_pattern, const std::string& parent_param,
                      const std::string& parent_type, ParentReader reader) {
  CommentShape shape{parent_param, parent_type};
  // The parent is the comment's path without "comments/{commentId}", read through the lookup.
  Predicate parent_readable = [reader = std::move(reader)](const RuleContext& c) {
    const auto& path = c.request.path;
    if (!when::member_of_org(c) || !c.request.lookup || path.size() < 4) return false;
    std::string parent;
    for (std::size_t i = 0; i + 2 < path.size(); ++i) parent += (i ? "/" : "") + path[i];
    auto doc = c.request.lookup(parent);
    return doc && reader(c, *doc);
  };
  Row comment{parent_pattern + "/comments/{commentId}",
              "whoever reads the " + parent_type + " reads, writes and reacts to its comments; authors edit and delete theirs"};
  comment.read(parent_readable);
  comment.create = when::all({parent_readable, [shape](const RuleContext& c) { return is_new_comment(c, shape); }});
  comment.update = when::all({parent_readable, [](const RuleContext& c) {
                                return is_reaction_toggle(c) || (stored_author_is_caller(c) && is_comment_edit(c));
                              }});
  comment.remove = when::all({when::member_of_org, stored_author_is_caller});
  table.add(std::move(comment));
}

}  // namespace kelvari::rules
