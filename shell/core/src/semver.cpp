/*
 * Parses, prints and orders semantic versions. parse_semver peels the text from the right: build
 * metadata after '+', the pre-release after '-', then exactly three numbers. The ordering relies
 * on what the parser enforces, notably the ban on leading zeros, so a SemVer filled in by hand
 * must keep to the same rules. For a parsed version, to_string gives back the original text.
 */
#include <algorithm>
#include <charconv>
#include <vector>

#include "kelvari/shell/identity.h"

namespace kelvari::shell {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_ident_char(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}
bool all_digits(std::string_view s) { return std::all_of(s.begin(), s.end(), is_digit); }

// "0" passes, "01" and "" do not; 18446744073709551616, one above the 64-bit maximum, is refused
// by from_chars.
std::optional<std::uint64_t> parse_number(std::string_view s) {
  if (s.empty() || !all_digits(s) || (s.size() > 1 && s[0] == '0')) return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (ec != std::errc{} || end != s.data() + s.size()) return std::nullopt;  // overflow
  return value;
}

// Returns at least one part and keeps empty ones: "" gives one empty part and "a..b" gives three,
// which is how the callers notice stray dots. The parts are views into s, which must outlive them.
std::vector<std::string_view> split_dots(std::string_view s) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = s.find('.', start);
    parts.push_back(s.substr(start, dot == std::string_view::npos ? dot : dot - start));
    if (dot == std::string_view::npos) return parts;
    start = dot + 1;
  }
}

bool valid_identifiers(std::string_view s, bool numeric_needs_no_leading_zero) {
  for (std::string_view part : split_dots(s)) {
    if (part.empty() || !std::all_of(part.begin(), part.end(), is_ident_char)) return false;
    if (numeric_needs_no_leading_zero && all_digits(part) && part.size() > 1 && part[0] == '0')
      return false;
  }
  return true;
}

std::strong_ordering compare_identifier(std::string_view a, std::string_view b) {
  const bool an = all_digits(a), bn = all_digits(b);
  if (an && bn) {
    // Without leading zeros the longer number is the larger, so 9 ranks below 10, and equal
    // lengths compare correctly as text. Nothing is converted, so long identifiers cannot
    // overflow.
    if (a.size() != b.size()) return a.size() <=> b.size();  // no leading zeros
    return a.compare(b) <=> 0;
  }
  // A numeric identifier ranks below one with letters or hyphens: "1" comes before "alpha".
  if (an != bn) return an ? std::strong_ordering::less : std::strong_ordering::greater;
  return a.compare(b) <=> 0;
}

}  // namespace

std::optional<SemVer> parse_semver(std::string_view text) {
  SemVer v;
  // '+' is cut off first because build metadata may contain '-': "1.0.0+a-b" has no pre-release.
  const std::size_t plus = text.find('+');
  if (plus != std::string_view::npos) {
    v.build = std::string(text.substr(plus + 1));
    if (!valid_identifiers(v.build, false)) return std::nullopt;
    text = text.substr(0, plus);
  }
  const std::size_t dash = text.find('-');
  if (dash != std::string_view::npos) {
    v.pre_release = std::string(text.substr(dash + 1));
    if (!valid_identifiers(v.pre_release, true)) return std::nullopt;
    text = text.substr(0, dash);
  }
  const auto core = split_dots(text);
  if (core.size() != 3) return std::nullopt;
  const auto major = parse_number(core[0]), minor = parse_number(core[1]),
             patch = parse_number(core[2]);
  if (!major || !minor || !patch) return std::nullopt;
  v.major = *major;
  v.minor = *minor;
  v.patch = *patch;
  return v;
}

std::string SemVer::to_string() const {
  std::string s = std::to_string(major) + '.' + std::to_string(minor) + '.' + std::to_string(patch);
  if (!pre_release.empty()) s += '-' + pre_release;
  if (!build.empty()) s += '+' + build;
  return s;
}

std::strong_ordering operator<=>(const SemVer& a, const SemVer& b) {
  if (auto c = a.major <=> b.major; c != 0) return c;
  if (auto c = a.minor <=> b.minor; c != 0) return c;
  if (auto c = a.patch <=> b.patch; c != 0) return c;
  // A release ranks above any of its pre-releases.
  if (a.pre_release.empty() || b.pre_release.empty())
    return a.pre_release.empty() <=> b.pre_release.empty();
  // The first differing identifier decides; if the shared ones are equal, the longer list ranks
  // higher. So "alpha" comes before "alpha.1", and that before "alpha.beta".
  const auto ap = split_dots(a.pre_release), bp = split_dots(b.pre_release);
  for (std::size_t i = 0; i < std::min(ap.size(), bp.size()); ++i)
    if (auto c = compare_identifier(ap[i], bp[i]); c != 0) return c;
  return ap.size() <=> bp.size();
}

}  // namespace kelvari::shell
