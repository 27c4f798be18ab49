/*
 * Parses the Accept-Encoding and If-None-Match headers for static files and builds the tags the
 * latter is compared with. Both headers go through split_list, which hands trimmed elements to a
 * callback; accepted_codings then weighs each element with quality. Tags are compared byte for
 * byte, so etag_matches must be given the exact string file_etag returned for the same
 * representation. Nothing is kept between calls.
 */
#include "http/static_encoding.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <optional>

namespace kelvari::http {
namespace {

std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

bool same_token(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           // std::tolower is undefined for negative values, and a plain char above 0x7F may be
           // negative, hence the casts.
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// The q-value of one list element ("gzip;q=0.5"), 1 without one; nothing when malformed.
std::optional<double> quality(std::string_view parameters) {
  double q = 1.0;
  while (!parameters.empty()) {
    const std::size_t semicolon = parameters.find(';');
    const std::string_view parameter = trim(parameters.substr(0, semicolon));
    parameters = semicolon == std::string_view::npos ? std::string_view{} : parameters.substr(semicolon + 1);
    // Other parameters are skipped, not rejected. The name matches in either case, and if q is
    // repeated the last one counts.
    if (parameter.size() < 2 || !same_token(parameter.substr(0, 2), "q=")) continue;
    const std::string_view number = parameter.substr(2);
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), q);
    // from_chars stops at the first character it can't use: "0.5x" reads 0.5 but leaves end before
    // the x, so the end test is what rejects it.
    if (error != std::errc{} || end != number.data() + number.size() || q < 0 || q > 1) return std::nullopt;
  }
  return q;
}

// Empty elements between commas reach the callback as empty strings, so callbacks must tolerate
// them; a trailing comma adds none.
void split_list(std::string_view list, const auto& each) {
  while (!list.empty()) {
    const std::size_t comma = list.find(',');
    each(trim(list.substr(0, comma)));
    list = comma == std::string_view::npos ? std::string_view{} : list.substr(comma + 1);
  }
}

}  // namespace

std::vector<ContentCoding> accepted_codings(std::string_view accept_encoding) {
  std::optional<double> brotli, gzip, any;
  split_list(accept_encoding, [&](std::string_view element) {
    const std::size_t semicolon = element.find(';');
    const std::string_view name = trim(element.substr(0, semicolon));
    const auto q = quality(semicolon == std::string_view::npos ? std::string_view{} : element.substr(semicolon + 1));
    // A malformed weight drops only its own element; the rest of the header still counts.
    if (!q) return;
    if (same_token(name, "br")) brotli = q;
    else if (same_token(name, "gzip") || same_token(name, "x-gzip")) gzip = q;
    else if (name == "*") any = q;
  });
  // The wildcard fills in only for a coding that was not named. "gzip;q=0.5, *;q=0.8" gives Brotli
  // 0.8 and gzip 0.5, while "gzip;q=0, *" keeps gzip at 0 and so refused.
  const double brotli_q = brotli.value_or(any.value_or(0));
  const double gzip_q = gzip.value_or(any.value_or(0));
  std::vector<ContentCoding> codings;
  if (brotli_q > 0) codings.push_back(ContentCoding::brotli);
  if (gzip_q > 0) codings.push_back(ContentCoding::gzip);
  // Brotli was pushed first, and the strict comparison leaves it there on a tie.
  if (codings.size() == 2 && gzip_q > brotli_q) std::swap(codings[0], codings[1]);
  return codings;
}

std::string_view coding_token(ContentCoding coding) { return coding == ContentCoding::brotli ? "br" : "gzip"; }

std::string_view coding_suffix(ContentCoding coding) { return coding == ContentCoding::brotli ? ".br" : ".gz"; }

// Size 255, time 16 and coding "br" give "ff-10-br", with the quotes as part of the tag.
std::string file_etag(std::uintmax_t size, std::int64_t modified_ns, std::string_view coding) {
  char buffer[64];
  std::string tag = "\"";
  auto hex = [&](auto value) {
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, 16);
    tag.append(buffer, error == std::errc{} ? end : buffer);
  };
  hex(size);
  tag.push_back('-');
  // The unsigned cast keeps a time before the clock's epoch from adding a minus sign, which would
  // look like a second separator.
  hex(static_cast<std::uint64_t>(modified_ns));
  if (!coding.empty()) tag.append("-").append(coding);
  tag.push_back('"');
  return tag;
}

bool etag_matches(std::string_view if_none_match, std::string_view etag) {
  bool matched = false;
  split_list(if_none_match, [&](std::string_view candidate) {
    // Only the header's side loses its weak prefix, so etag itself must be passed in strong form.
    if (candidate.substr(0, 2) == "W/") candidate.remove_prefix(2);
    if (candidate == "*" || candidate == etag) matched = true;
  });
  return matched;
}

}  // namespace kelvari::http
