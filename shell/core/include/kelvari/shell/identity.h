#pragma once
// Application identity, fixed at build time. The version comes from the build (VERSION file).

#include <array>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kelvari::shell {

// A semantic version (semver.org 2.0.0).
struct SemVer {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::string pre_release;  // dot-separated identifiers after '-', empty when none
  std::string build;        // dot-separated identifiers after '+', empty when none

  std::string to_string() const;
  // Precedence order; build metadata is ignored, as semver requires.
  friend std::strong_ordering operator<=>(const SemVer& a, const SemVer& b);
  friend bool operator==(const SemVer& a, const SemVer& b) { return (a <=> b) == 0; }
};

// Strict parse: no leading 'v', no leading zeros in numeric parts, no whitespace.
std::optional<SemVer> parse_semver(std::string_view text);

struct AppIdentity {
  std::string_view product_name;  // "Kelvari"
  std::string_view version;       // e.g. "0.2.5", from the build
  std::string_view bundle_id;     // "com.kelvari.desktop"
  std::string_view description;   // "Kelvari Desktop"
  std::string_view package_name;  // "kelvari-desktop"
  std::array<std::string_view, 5> icons;  // bundle icon paths
};

// The identity of this build.
const AppIdentity& app_identity();

}  // namespace kelvari::shell
