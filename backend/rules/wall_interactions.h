#pragma once
// What members may change on the Zuzadozu items of others (wall posts, gifts, comments), and the
// comment rows every kind of parent shares.
//
// Reactions: one emoji per write; the caller's uid goes into or out of `reactions.<emoji>` and
// `reactionCounts.<emoji>` moves by the same ±1, so a count always equals its list's length;
// at most kMaxReactionEmoji emoji per item. Comment counter: `commentCount` ±1, never below 0.
#include <functional>
#include <string>

#include "rules/rules_table.h"

namespace kelvari::rules {

inline constexpr std::size_t kMaxReactionEmoji = 50;
inline constexpr std::size_t kMaxCommentLength = 140;  // code points

bool is_reaction_toggle(const RuleContext& c);
bool is_comment_count_step(const RuleContext& c);

// Whether the caller may read `parent` (the post or gift a comment answers).
using ParentReader = std::function<bool(const RuleContext& c, const fs::Map& parent)>;

// The comments of one kind of parent, at "<parent_pattern>/comments/{commentId}", the parent's id
// capture being `parent_param`: read and created by whoever may read the parent (author = the
// caller, named as their profile, path and `parentType`/`parentId` consistent), edited (text only)
// and deleted by their author, reacted to by whoever may read the parent.
void add_comment_rows(RulesTable& table, const std::string& parent_pattern, const std::string& parent_param,
                      const std::string& parent_type, ParentReader reader);

}  // namespace kelvari::rules
