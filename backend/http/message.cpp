// Headers, query parameters, percent-decoding and response helpers.
#include <algorithm>
#include <cctype>

#include "http/server.h"

namespace kelvari::http {
namespace {

bool iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           // The casts matter because std::tolower is undefined for negative values, which a plain
           // char can hold for bytes above 0x7F.
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Length of the valid UTF-8 sequence starting at `i`, or 0 if it is invalid there.
std::size_t utf8_sequence_length(std::string_view s, std::size_t i) {
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = byte(i);
  if (c < 0x80) return 1;
  std::size_t n = 0;
  // `min` is the smallest code point that needs n bytes. C0 AF decodes to 0x2F, below 0x80, so
  // this overlong form is rejected at the end, as are surrogates and values above 0x10FFFF. C3 A9
  // gives 0xE9 and passes.
  unsigned min = 0;
  unsigned cp = 0;
  if ((c & 0xE0) == 0xC0) { n = 2; cp = c & 0x1F; min = 0x80; }
  else if ((c & 0xF0) == 0xE0) { n = 3; cp = c & 0x0F; min = 0x800; }
  else if ((c & 0xF8) == 0xF0) { n = 4; cp = c & 0x07; min = 0x10000; }
  else return 0;
  // A sequence cut off by the end of the text is invalid, and this check also keeps the loop below
  // within bounds.
  if (i + n > s.size()) return 0;
  for (std::size_t k = 1; k < n; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (byte(i + k) & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return n;
}

std::string replace_invalid_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    std::size_t n = utf8_sequence_length(bytes, i);
    if (n == 0) {
      out += "\xEF\xBF\xBD";
      // Only one byte is skipped, so decoding picks up again at the next valid start; a cut-off E2
      // 82 yields two replacement characters.
      ++i;
    } else {
      out.append(bytes.substr(i, n));
      i += n;
    }
  }
  return out;
}

}  // namespace

namespace {

// The one percent-decoder: `escape_error` is where a malformed escape is reported, or null to
// keep such an escape as it is.
std::string decode_escapes(std::string_view text, bool plus_is_space, std::optional<std::size_t>* escape_error) {
  std::string bytes;
  bytes.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '%') {
      // Both digits must exist: in "a%2" the index i + 2 is 3, equal to the size, so the escape
      // counts as malformed.
      int hi = i + 2 < text.size() ? hex_value(text[i + 1]) : -1;
      int lo = i + 2 < text.size() ? hex_value(text[i + 2]) : -1;
      if (hi >= 0 && lo >= 0) {
        bytes.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
      if (escape_error) {
        *escape_error = i;
        return {};
      }
    }
    // In lenient mode a malformed '%' lands here as an ordinary character and scanning goes on
    // right after it, so "%%41" becomes "%A". A "%2B" was decoded above and stays a plus sign even
    // when '+' means a space.
    bytes.push_back(plus_is_space && c == '+' ? ' ' : c);
  }
  return bytes;
}

// Splits "a=1&b=2" into decoded pairs; empty pairs are skipped, a missing '=' is an empty value.
template <class Decode>
Status split_form(std::string_view form, QueryParams& params, Decode decode) {
  while (!form.empty()) {
    auto amp = form.find('&');
    // Splitting comes before decoding, so an encoded "%26" or "%3D" stays part of its name or
    // value. Only the first '=' separates: "a=b=c" is the name "a" with the value "b=c".
    std::string_view pair = form.substr(0, amp);
    form = amp == std::string_view::npos ? std::string_view{} : form.substr(amp + 1);
    if (pair.empty()) continue;
    auto eq = pair.find('=');
    auto name = decode(pair.substr(0, eq));
    if (!name) return name.error();
    auto value = decode(eq == std::string_view::npos ? std::string_view{} : pair.substr(eq + 1));
    if (!value) return value.error();
    params.add(std::move(name).value(), std::move(value).value());
  }
  return Status::OK();
}

}  // namespace

std::string percent_decode(std::string_view text, bool plus_is_space) {
  // UTF-8 repair runs on the decoded bytes, since several escapes can together form one character,
  // as in "%C3%A9".
  return replace_invalid_utf8(decode_escapes(text, plus_is_space, nullptr));
}

Result<std::string> form_decode_strict(std::string_view text) {
  std::optional<std::size_t> bad_escape;
  std::string bytes = decode_escapes(text, true, &bad_escape);
  // The result is empty after an error but also for empty input, so the error position decides.
  // "%4" has 0 + 2 >= 2 and is truncated; "%4g" has 2 < 3 and is bad.
  if (bad_escape)
    return invalid_argument(*bad_escape + 2 >= text.size() ? "truncated percent escape in form data"
                                                           : "bad percent escape in form data");
  return bytes;
}

void Headers::add(std::string name, std::string value) {
  entries_.emplace_back(std::move(name), std::move(value));
}

void Headers::set(std::string name, std::string value) {
  // Removing first keeps the new value from being erased with the old ones, and `name` must be
  // read before it is moved from.
  remove(name);
  add(std::move(name), std::move(value));
}

void Headers::remove(std::string_view name) {
  std::erase_if(entries_, [&](const auto& entry) { return iequals(entry.first, name); });
}

bool Headers::has(std::string_view name) const { return get(name).has_value(); }

std::optional<std::string> Headers::get(std::string_view name) const {
  for (const auto& [key, value] : entries_)
    if (iequals(key, name)) return value;
  return std::nullopt;
}

std::string Headers::value_or(std::string_view name, std::string fallback) const {
  auto found = get(name);
  return found ? *found : std::move(fallback);
}

std::vector<std::string> Headers::all(std::string_view name) const {
  std::vector<std::string> values;
  for (const auto& [key, value] : entries_)
    if (iequals(key, name)) values.push_back(value);
  return values;
}

QueryParams QueryParams::parse(std::string_view query) {
  // The lenient decoder below has no failing path, so the status can be ignored.
  QueryParams params;
  (void)split_form(query, params, [](std::string_view text) -> Result<std::string> { return percent_decode(text, true); });
  return params;
}

Result<QueryParams> QueryParams::parse_strict(std::string_view form) {
  QueryParams params;
  // The first bad pair fails the whole parse, and the pairs collected before it are discarded.
  if (auto split = split_form(form, params, form_decode_strict); !split) return split;
  return params;
}

void QueryParams::add(std::string name, std::string value) {
  entries_.emplace_back(std::move(name), std::move(value));
}

bool QueryParams::has(std::string_view name) const { return get(name).has_value(); }

std::optional<std::string> QueryParams::get(std::string_view name) const {
  // Field names compare exactly, unlike header names.
  for (const auto& [key, value] : entries_)
    if (key == name) return value;
  return std::nullopt;
}

std::vector<std::string> QueryParams::all(std::string_view name) const {
  std::vector<std::string> values;
  for (const auto& [key, value] : entries_)
    if (key == name) values.push_back(value);
  return values;
}

std::string Request::path_param(std::string_view name) const {
  auto found = path_params.find(name);
  // A capture that does not exist and one that matched nothing both read as "".
  return found == path_params.end() ? std::string{} : found->second;
}

Response Response::json(int status, std::string body) {
  Response response{status, {}, std::move(body)};
  response.headers.set("Content-Type", "application/json; charset=utf-8");
  return response;
}

Response Response::text(int status, std::string body) {
  Response response{status, {}, std::move(body)};
  response.headers.set("Content-Type", "text/plain; charset=utf-8");
  return response;
}

}  // namespace kelvari::http
