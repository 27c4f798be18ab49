/*
 * Splits a two-part upload body into its metadata text and the object's bytes. The boundary comes
 * from the request's Content-Type through boundary_of, then parse_multipart cuts the body at each
 * delimiter and parse_part separates headers from contents.
 */
#include "storage/multipart.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace kelvari::storage {

namespace {

std::string lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

struct Part {
  std::string content_type;
  std::string_view body;
};

std::optional<Part> parse_part(std::string_view raw) {
  // Headers end at the first blank line.
  size_t end = raw.find("\r\n\r\n");
  if (end == std::string_view::npos) return std::nullopt;
  Part p;
  std::string_view headers = raw.substr(0, end);
  p.body = raw.substr(end + 4);
  while (!headers.empty()) {
    size_t eol = headers.find("\r\n");
    std::string_view line = headers.substr(0, eol);
    // The last header line has no line break after it, so the rest becomes empty and the loop
    // ends.
    headers = eol == std::string_view::npos ? std::string_view() : headers.substr(eol + 2);
    size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    if (lower(trim(line.substr(0, colon))) == "content-type") p.content_type = std::string(trim(line.substr(colon + 1)));
  }
  return p;
}

}  // namespace

// The parameter name is searched in a lower-cased copy of equal length, so the offset also fits
// the original, from which the boundary is cut with its case kept.
std::string boundary_of(std::string_view content_type) {
  std::string l = lower(content_type);
  size_t at = l.find("boundary=");
  if (at == std::string::npos) return {};
  std::string_view b = content_type.substr(at + 9);
  b = b.substr(0, b.find(';'));
  b = trim(b);
  if (b.size() >= 2 && b.front() == '"' && b.back() == '"') b = b.substr(1, b.size() - 2);
  return std::string(b);
}

std::optional<MultipartUpload> parse_multipart(std::string_view body, std::string_view boundary) {
  if (boundary.empty() || boundary.size() > 200) return std::nullopt;
  std::string delim = "--" + std::string(boundary);
  std::vector<std::string_view> parts;
  size_t at = body.find(delim);
  if (at == std::string_view::npos) return std::nullopt;
  for (;;) {
    size_t start = at + delim.size();
    if (body.substr(start, 2) == "--") break;  // closing delimiter
    // A body that stops right after a delimiter yields an empty substr here and is refused.
    if (body.substr(start, 2) != "\r\n") return std::nullopt;
    start += 2;
    // The line break before a delimiter belongs to the delimiter, so it is not counted as object
    // data. Moving on by 2 puts `at` on the dashes of the next one.
    size_t next = body.find("\r\n" + delim, start);
    if (next == std::string_view::npos) return std::nullopt;
    parts.push_back(body.substr(start, next - start));
    at = next + 2;
    if (parts.size() > 2) return std::nullopt;
  }
  if (parts.size() != 2) return std::nullopt;
  auto meta = parse_part(parts[0]);
  auto data = parse_part(parts[1]);
  if (!meta || !data) return std::nullopt;
  // The metadata is copied, but data still points into `body`, which must outlive the result.
  return MultipartUpload{std::string(meta->body), data->content_type, data->body};
}

}  // namespace kelvari::storage
