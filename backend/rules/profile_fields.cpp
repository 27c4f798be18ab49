#include "rules/profile_fields.h"

#include "http/host_allow_list.h"
#include "http/server.h"

namespace kelvari::rules {
namespace {

using fs::Value;

constexpr std::size_t kPseudoMin = 3, kPseudoMax = 50;
constexpr std::size_t kMaxUrlBytes = 2048;
constexpr std::size_t kMaxFeaturesSeen = 100, kMaxFeatureKeyBytes = 100;

// Decodes one UTF-8 code point at `i` (advancing it); U+FFFD for a broken sequence.
char32_t next_code_point(const std::string& s, std::size_t& i) {
  unsigned char c = static_cast<unsigned char>(s[i++]);
  int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
  char32_t cp = extra == 3 ? c & 0x07 : extra == 2 ? c & 0x0F : extra == 1 ? c & 0x1F : c;
  if (c >= 0x80 && extra == 0) return 0xFFFD;
  for (; extra > 0; --extra) {
    if (i >= s.size() || (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) return 0xFFFD;
    cp = (cp << 6) | (static_cast<unsigned char>(s[i++]) & 0x3F);
  }
  return cp;
}

// What the page's trim() removes at either end.
bool is_trimmed_space(char32_t cp) {
  return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0xA0 || cp == 0x1680 || (cp >= 0x2000 && cp <= 0x200A) ||
         cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F || cp == 0x3000 || cp == 0xFEFF;
}

bool valid_pseudo(const Value* v) {
  if (!v || v->type() != Value::Type::string) return false;
  const std::string& text = v->as_string();
  if (text.size() > kPseudoMax * 4) return false;
  std::vector<char32_t> points;
  for (std::size_t i = 0; i < text.size();) points.push_back(next_code_point(text, i));
  if (points.size() < kPseudoMin || points.size() > kPseudoMax) return false;
  return !is_trimmed_space(points.front()) && !is_trimmed_space(points.back());
}

// "orgs/{orgId}/users/{uid}/avatar/{file}" of the caller.
bool is_own_avatar_name(const RuleContext& c, std::string_view name) {
  const std::string folder = "orgs/" + c.param("orgId") + "/users/" + c.who().uid + "/avatar/";
  if (!name.starts_with(folder) || name.size() > 1024) return false;
  std::string_view file = name.substr(folder.size());
  return !file.empty() && file.find('/') == std::string_view::npos && file != "." && file != "..";
}

bool valid_photo_path(const RuleContext& c, const Value* v) {
  if (v && v->is_null()) return true;
  return v && v->type() == Value::Type::string && is_own_avatar_name(c, v->as_string());
}

// http(s)://<a host this backend answers to>/v0/b/<bucket>/o/<the caller's avatar, encoded>?alt=media&…
bool valid_photo_url(const RuleContext& c, const Value* v, const http::HostAllowList& hosts) {
  if (v && v->is_null()) return true;
  if (!v || v->type() != Value::Type::string || v->as_string().size() > kMaxUrlBytes) return false;
  std::string_view url = v->as_string();
  if (url.starts_with("https://")) url.remove_prefix(8);
  else if (url.starts_with("http://")) url.remove_prefix(7);
  else return false;
  std::size_t slash = url.find('/');
  if (slash == 0 || slash == std::string_view::npos || !hosts.allows_host(url.substr(0, slash))) return false;
  std::string_view path = url.substr(slash);
  if (!path.starts_with("/v0/b/")) return false;
  path.remove_prefix(6);
  std::size_t objects = path.find("/o/");
  if (objects == 0 || objects == std::string_view::npos || path.substr(0, objects).find('/') != std::string_view::npos)
    return false;
  std::string_view rest = path.substr(objects + 3);
  std::size_t question = rest.find('?');
  if (question == std::string_view::npos) return false;
  std::string_view encoded = rest.substr(0, question);
  if (encoded.find('/') != std::string_view::npos) return false;
  auto query = http::QueryParams::parse(rest.substr(question + 1));
  return query.get("alt") == std::optional<std::string>("media") && is_own_avatar_name(c, http::percent_decode(encoded));
}

bool valid_features_seen(const Value* v) {
  if (!v || !v->is_map() || v->as_map().size() > kMaxFeaturesSeen) return false;
  for (const auto& [key, seen] : v->as_map()) {
    if (key.empty() || key.size() > kMaxFeatureKeyBytes) return false;
    if (seen.type() != Value::Type::boolean && seen.type() != Value::Type::timestamp) return false;
  }
  return true;
}

}  // namespace

Predicate valid_profile_edits(const RulesSettings& settings) {
  auto hosts = std::make_shared<http::HostAllowList>(settings.allowed_hosts);
  return [hosts](const RuleContext& c) {
    const fs::Map* after = c.request.after;
    if (!after) return false;
    auto field = [&](const char* name) -> const Value* {
      auto it = after->find(name);
      return it == after->end() ? nullptr : &it->second;
    };
    for (const std::string& changed : c.changed_fields()) {
      std::string_view top = std::string_view(changed).substr(0, changed.find('.'));
      if (top == "pseudo" && !valid_pseudo(field("pseudo"))) return false;
      if (top == "photoURL" && !valid_photo_url(c, field("photoURL"), *hosts)) return false;
      if (top == "photoPath" && !valid_photo_path(c, field("photoPath"))) return false;
      if (top == "featuresSeen" && !valid_features_seen(field("featuresSeen"))) return false;
    }
    return true;
  };
}

}  // namespace kelvari::rules
