/*
 * Turns the text of channel requests into checked values without keeping any state between calls.
 * A POST body is split strictly into fields, each field is sorted into the count, the offset, the
 * stream headers or a numbered message, and the batch is built after the whole body has been read,
 * so field order matters little. The first malformed field it recognises rejects the entire
 * request with an invalid-argument error, so callers do not see half a batch.
 */
#include "forward_channel.h"

#include <algorithm>
#include <charconv>
#include <set>

#include "http/server.h"

namespace kelvari::firestore::webchannel {
namespace {

// A non-negative decimal integer (no sign, no spaces) within `max`.
bool parse_count(std::string_view text, std::int64_t max, std::int64_t& out) {
  // At most 18 digits are taken, so the largest value, 10^18 - 1, fits in 64 bits; longer text is
  // refused even when it is only zero padding.
  if (text.empty() || text.size() > 18) return false;
  std::int64_t value = 0;
  const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The end pointer must reach the end of the text, otherwise "12x" would pass as 12. `out` is
  // written only on success.
  if (ec != std::errc() || ptr != text.data() + text.size() || value < 0 || value > max) {
    return false;
  }
  out = value;
  return true;
}

Status bad(std::string message) { return invalid_argument(std::move(message)); }

std::string lower(std::string text) {
  // The lambda takes unsigned char because std::tolower is undefined for negative values, which
  // bytes above 0x7F would be where char is signed.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// "req<k>_<name>" → k and name; false when the key is not of that shape.
bool split_message_key(std::string_view key, std::int64_t& index, std::string& name) {
  if (key.size() < 5 || key.substr(0, 3) != "req") return false;
  // The first underscore after the digits is the separator and the rest belongs to the name:
  // "req12___data__" gives index 12 and name "__data__".
  const auto underscore = key.find('_', 3);
  if (underscore == std::string_view::npos || underscore == 3) return false;
  if (!parse_count(key.substr(3, underscore - 3), kMaxMessagesPerRequest - 1, index)) {
    return false;
  }
  name = std::string(key.substr(underscore + 1));
  return !name.empty();
}

}  // namespace

Result<std::map<std::string, std::string>> parse_query(std::string_view query) {
  auto fields = http::QueryParams::parse_strict(query);
  if (!fields) return fields.error();
  std::map<std::string, std::string> out;
  for (const auto& [key, value] : fields->entries()) out[key] = value;
  return out;
}

Result<std::vector<std::pair<std::string, std::string>>> parse_header_block(
    std::string_view block) {
  std::vector<std::pair<std::string, std::string>> headers;
  std::size_t pos = 0;
  while (pos < block.size()) {
    auto end = block.find('\n', pos);
    if (end == std::string_view::npos) end = block.size();
    std::string_view line = block.substr(pos, end - pos);
    // When the last line has no newline, this steps one past the end, which the loop condition
    // accepts as finished.
    pos = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) continue;
    // Only the first colon splits the line, so a value such as "localhost:8080" keeps its own
    // colon. An empty name is an error, while an empty value is allowed.
    const auto colon = line.find(':');
    if (colon == std::string_view::npos || colon == 0) {
      return bad("malformed header line in stream headers");
    }
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    headers.emplace_back(lower(std::string(line.substr(0, colon))), std::string(value));
  }
  return std::move(headers);
}

Result<ForwardBatch> decode_forward_channel(std::string_view body) {
  auto fields = http::QueryParams::parse_strict(body);
  if (!fields) return fields.error();

  ForwardBatch batch;
  bool have_count = false;
  bool have_ofs = false;
  std::int64_t count = 0;
  std::int64_t ofs = 0;
  std::set<std::string> seen;
  // Per message index: raw JSON, or the string fields of the non-raw form.
  std::map<std::int64_t, nlohmann::json> bodies;
  std::map<std::int64_t, bool> raw;

  for (const auto& [key, value] : fields->entries()) {
    // Unlike parse_query, a repeated key is an error here, because silently choosing one copy
    // could change a message.
    if (!seen.insert(key).second) return bad("repeated field '" + key + "'");
    if (key == "count") {
      if (!parse_count(value, kMaxMessagesPerRequest, count)) {
        return bad("count must be an integer between 0 and " +
                          std::to_string(kMaxMessagesPerRequest));
      }
      have_count = true;
    } else if (key == "ofs") {
      // Map ids are JS numbers on the client: keep them in the exactly representable range.
      if (!parse_count(value, (std::int64_t{1} << 53), ofs)) {
        return bad("ofs must be a non-negative integer");
      }
      have_ofs = true;
    } else if (key == "headers") {
      auto headers = parse_header_block(value);
      if (!headers) return headers.error();
      batch.headers = std::move(headers).value();
    } else {
      std::int64_t index = 0;
      std::string name;
      if (!split_message_key(key, index, name)) continue;  // cache busters and the like
      if (name == "__data__") {
        // The repeated-key check does not cover this: "req1___data__" and "req01___data__" are
        // different keys for the same index 1. It also catches raw JSON that follows string fields
        // of the same message.
        if (bodies.count(index)) return bad("message " + std::to_string(index) + " sent twice");
        // With exceptions turned off, a syntax error yields a discarded value, which the next
        // check turns into an error result.
        auto parsed = nlohmann::json::parse(value, nullptr, false);
        if (parsed.is_discarded() || !parsed.is_object()) {
          return bad("message " + std::to_string(index) + " is not a JSON object");
        }
        bodies[index] = std::move(parsed);
        raw[index] = true;
      } else {
        if (raw.count(index) && raw[index]) {
          return bad("message " + std::to_string(index) + " mixes raw and field forms");
        }
        // The first field of a message creates a null entry, which becomes an object before the
        // name is set; later fields add to it.
        auto& object = bodies[index];
        if (object.is_null()) object = nlohmann::json::object();
        object[name] = value;
        raw[index] = false;
      }
    }
  }

  if (!have_count) return bad("missing count");
  if (count > 0 && !have_ofs) return bad("missing ofs");
  for (const auto& [index, unused] : bodies) {
    if (index >= count) {
      return bad("message " + std::to_string(index) + " beyond count " + std::to_string(count));
    }
  }
  // Indexes must run from 0 to count - 1 without a gap, since each one fixes a map id: ofs=5 and
  // count=2 produce ids 5 and 6. Walking upwards also gives the batch its order.
  for (std::int64_t k = 0; k < count; ++k) {
    auto it = bodies.find(k);
    if (it == bodies.end()) return bad("message " + std::to_string(k) + " is missing");
    batch.messages.push_back({ofs + k, std::move(it->second)});
  }
  return std::move(batch);
}

}  // namespace kelvari::firestore::webchannel
