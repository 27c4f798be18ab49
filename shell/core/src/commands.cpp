/*
 * Answers the set_badge_count command and forwards the version and open-address queries to the
 * identity and the link policy. handle_command sends the argument text through parse_badge_args,
 * which checks the JSON and its shape, and read_count, which checks the number. The badge is
 * touched only after both succeed. A failure travels up as a reason in CountOrReason, so malformed
 * JSON from a page ends as an error reply, not as an exception.
 */
#include "kelvari/shell/commands.h"

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>

#include "kelvari/shell/identity.h"
#include "kelvari/shell/link_policy.h"

namespace kelvari::shell {
namespace {

using nlohmann::json;

// Holds either a count and an empty reason, or no count and a reason. Test whether count is set,
// not its value, since 0 is valid and clears the badge.
struct CountOrReason {
  std::optional<std::uint32_t> count;
  std::string reason;
};

CountOrReason reject(std::string reason) { return {std::nullopt, std::move(reason)}; }

// The value as it appears in a reason: ASCII only (safe to cut) and at most 64 characters,
// so a huge argument cannot make a huge error.
std::string short_dump(const json& value) {
  constexpr std::size_t kMax = 64;
  std::string text = value.dump(-1, ' ', true);
  if (text.size() > kMax) text = text.substr(0, kMax) + "...";
  return text;
}

// The parser's message quotes the input it stopped at, which may be long or not UTF-8.
std::string printable_prefix(std::string_view text) {
  constexpr std::size_t kMax = 160;
  std::string out;
  for (char c : text.substr(0, kMax)) out.push_back(c >= 0x20 && c < 0x7F ? c : '?');
  if (text.size() > kMax) out += "...";
  return out;
}

// Containers are named without their contents. Numbers take the default branch, which read_count
// never reaches but top-level arguments can: a bare 5 gives "value 5".
std::string describe_type(const json& value) {
  switch (value.type()) {
    case json::value_t::null: return "null";
    case json::value_t::boolean: return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
    case json::value_t::string: return "string " + short_dump(value);
    case json::value_t::array: return "sequence";
    case json::value_t::object: return "map";
    default: return "value " + short_dump(value);
  }
}

// The unsigned test must come before is_number_integer, which is true for unsigned values too.
// 4294967295 is accepted and 4294967296 rejected; 7.5 is an invalid type, while 1e3 is a whole
// number and gives 1000.
CountOrReason read_count(const json& value) {
  constexpr auto kMax = std::numeric_limits<std::uint32_t>::max();
  if (value.is_number_unsigned()) {
    const auto n = value.get<std::uint64_t>();
    if (n > kMax) return reject("invalid value: integer `" + value.dump() + "`, expected u32");
    return {static_cast<std::uint32_t>(n), {}};
  }
  if (value.is_number_integer())  // signed and not unsigned: negative
    return reject("invalid value: integer `" + value.dump() + "`, expected u32");
  if (value.is_number_float()) {
    const double d = value.get<double>();
    if (std::isfinite(d) && d == std::floor(d)) {
      // The range test must precede the cast, because converting an out-of-range double to an
      // integer is undefined behaviour. Integers too large for 64 bits also arrive here, parsed as
      // floating point.
      if (d < 0 || d > static_cast<double>(kMax))
        return reject("invalid value: number `" + value.dump() + "`, expected u32");
      return {static_cast<std::uint32_t>(d), {}};  // e.g. 7.0: a whole number
    }
    return reject("invalid type: floating point `" + value.dump() + "`, expected u32");
  }
  return reject("invalid type: " + describe_type(value) + ", expected u32");
}

CountOrReason parse_badge_args(std::string_view args_json) {
  json args;
  try {
    args = json::parse(args_json);
  } catch (const json::exception& e) {  // parse errors, and number overflow ("1e999")
    std::string what = e.what();
    // Drops the library's leading "[json.exception...] " tag so that the reason starts with the
    // readable message.
    if (const std::size_t close = what.find("] "); what.rfind("[json.exception", 0) == 0 && close != std::string::npos)
      what.erase(0, close + 2);
    return reject("malformed JSON: " + printable_prefix(what));
  }
  if (!args.is_object()) return reject("invalid type: " + describe_type(args) + ", expected a map");
  const auto it = args.find("count");
  if (it == args.end()) return reject("missing field `count`");
  return read_count(*it);
}

}  // namespace

CommandReply handle_command(std::string_view name, std::string_view args_json, BadgeSink& badge) {
  if (name != "set_badge_count") return CommandReply::not_handled();
  const CountOrReason parsed = parse_badge_args(args_json);
  if (!parsed.count)
    return CommandReply::error("invalid args `count` for command `set_badge_count`: " + parsed.reason);
  badge.set_badge(*parsed.count);
  return CommandReply::ok();
}

std::string_view app_version() { return app_identity().version; }

bool may_open_address(std::string_view url) { return is_external_link(url); }

}  // namespace kelvari::shell
