/*
 * Runs is_external_link over a table of addresses, each paired with whether it may be opened
 * outside the application. The accepted rows use http, https, mailto and tel; the others have
 * another scheme or none, lack a host or recipient, or contain a space or control character.
 */
#include "kelvari/shell/link_policy.h"

#include <gtest/gtest.h>

#include <string>

namespace kelvari::shell {
namespace {

TEST(LinkPolicy, OnlyWellFormedWebMailAndPhoneAddressesGoOutside) {
  const std::pair<std::string, bool> cases[] = {
      {"https://kelvari.fr/download", true},
      {"http://example.com", true},
      {"HTTPS://EXAMPLE.COM/a?b#c", true},
      {"Http://user@host:8080/x", true},
      {"https://[::1]:8443/", true},
      {"mailto:rh@kelvari.fr", true},
      {"MAILTO:rh@kelvari.fr?subject=Bonjour", true},
      {"tel:+33123456789", true},
      {"javascript:alert(1)", false},
      {"file:///etc/passwd", false},
      {"kelvari://app/dashboard", false},
      {"data:text/html,hi", false},
      {"ftp://example.com", false},
      {"about:blank", false},
      {"/dashboard", false},
      {"dashboard.html", false},
      {"", false},
      {"https:", false},
      {"https:example.com", false},
      {"https://", false},
      {"https:///path", false},
      {"https://:443/", false},
      {"https://[]/", false},
      {"mailto:", false},
      {"tel:", false},
      {" https://example.com", false},
      {"https://exa mple.com", false},
      {"https://example.com/\n", false},
      {"ht\ttps://example.com", false},
      {"1http://example.com", false},
      {"https\x7F://example.com", false},
      {"https+evil://example.com", false},
  };
  for (const auto& [url, external] : cases) EXPECT_EQ(is_external_link(url), external) << url;
}

}  // namespace
}  // namespace kelvari::shell
