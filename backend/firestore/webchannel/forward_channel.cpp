#include "forward_channel.h"

#include <algorithm>
#include <charconv>
#include <set>

namespace kelvari::firestore::webchannel {
namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A non-negative decimal integer (no sign, no spaces) within `max`.
bool parse_count(std::string_view text, std::int64_t max, std::int64_t& out) {
  if (text.empty() || text.size() > 18) return false;
  std::int64_t value = 0;
  const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || ptr != text.data() + text.size() || value < 0 || value > max) {
    return false;
  }
  out = value;
  return true;
}

std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

struct Field {
  std::string key;
  std::string value;
};

Result<std::vector<Field>> split_form(std::string_view body) {
  std::vector<Field> fields;
  std::size_t pos = 0;
  while (pos <= body.size()) {
    auto end = body.find('&', pos);
    if (end == std::string_view::npos) end = body.size();
    const std::string_view pair = body.substr(pos, end - pos);
    pos = end + 1;
    if (pair.empty()) continue;
    const auto eq = pair.find('=');
    auto key = form_decode(pair.substr(0, eq));
    if (!key) return Result<std::vector<Field>>::failure(key.error());
    std::string value;
    if (eq != std::string_view::npos) {
      auto decoded = form_decode(pair.substr(eq + 1));
      if (!decoded) return Result<std::vector<Field>>::failure(decoded.error());
      value = std::move(decoded).value();
    }
    fields.push_back({std::move(key).value(), std::move(value)});
  }
  return Result<std::vector<Field>>::success(std::move(fields));
}

// "req<k>_<name>" → k and name; false when the key is not of that shape.
bool split_message_key(std::string_view key, std::int64_t& index, std::string& name) {
  if (key.size() < 5 || key.substr(0, 3) != "req") return false;
  const auto underscore = key.find('_', 3);
  if (underscore == std::string_view::npos || underscore == 3) return false;
  if (!parse_count(key.substr(3, underscore - 3), kMaxMessagesPerRequest - 1, index)) {
    return false;
  }
  name = std::string(key.substr(underscore + 1));
  return !name.empty();
}

}  // namespace

Result<std::string> form_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '+') {
      out += ' ';
    } else if (c == '%') {
      if (i + 2 >= text.size()) {
        return Result<std::string>::failure("truncated percent escape in form data");
      }
      const int hi = hex_value(text[i + 1]);
      const int lo = hex_value(text[i + 2]);
      if (hi < 0 || lo < 0) return Result<std::string>::failure("bad percent escape in form data");
      out += static_cast<char>(hi * 16 + lo);
      i += 2;
    } else {
      out += c;
    }
  }
  return Result<std::string>::success(std::move(out));
}

Result<std::map<std::string, std::string>> parse_query(std::string_view query) {
  using R = Result<std::map<std::string, std::string>>;
  auto fields = split_form(query);
  if (!fields) return R::failure(fields.error());
  std::map<std::string, std::string> out;
  for (auto& field : fields.value()) out[std::move(field.key)] = std::move(field.value);
  return R::success(std::move(out));
}

Result<std::vector<std::pair<std::string, std::string>>> parse_header_block(
    std::string_view block) {
  using R = Result<std::vector<std::pair<std::string, std::string>>>;
  std::vector<std::pair<std::string, std::string>> headers;
  std::size_t pos = 0;
  while (pos < block.size()) {
    auto end = block.find('\n', pos);
    if (end == std::string_view::npos) end = block.size();
    std::string_view line = block.substr(pos, end - pos);
    pos = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) continue;
    const auto colon = line.find(':');
    if (colon == std::string_view::npos || colon == 0) {
      return R::failure("malformed header line in stream headers");
    }
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    headers.emplace_back(lower(std::string(line.substr(0, colon))), std::string(value));
  }
  return R::success(std::move(headers));
}

Result<ForwardBatch> decode_forward_channel(std::string_view body) {
  using R = Result<ForwardBatch>;
  auto fields = split_form(body);
  if (!fields) return R::failure(fields.error());

  ForwardBatch batch;
  bool have_count = false;
  bool have_ofs = false;
  std::int64_t count = 0;
  std::int64_t ofs = 0;
  std::set<std::string> seen;
  // Per message index: raw JSON, or the string fields of the non-raw form.
  std::map<std::int64_t, nlohmann::json> bodies;
  std::map<std::int64_t, bool> raw;

  for (auto& field : fields.value()) {
    if (!seen.insert(field.key).second) return R::failure("repeated field '" + field.key + "'");
    if (field.key == "count") {
      if (!parse_count(field.value, kMaxMessagesPerRequest, count)) {
        return R::failure("count must be an integer between 0 and " +
                          std::to_string(kMaxMessagesPerRequest));
      }
      have_count = true;
    } else if (field.key == "ofs") {
      // Map ids are JS numbers on the client: keep them in the exactly representable range.
      if (!parse_count(field.value, (std::int64_t{1} << 53), ofs)) {
        return R::failure("ofs must be a non-negative integer");
      }
      have_ofs = true;
    } else if (field.key == "headers") {
      auto headers = parse_header_block(field.value);
      if (!headers) return R::failure(headers.error());
      batch.headers = std::move(headers).value();
    } else {
      std::int64_t index = 0;
      std::string name;
      if (!split_message_key(field.key, index, name)) continue;  // cache busters and the like
      if (name == "__data__") {
        if (bodies.count(index)) return R::failure("message " + std::to_string(index) + " sent twice");
        auto parsed = nlohmann::json::parse(field.value, nullptr, false);
        if (parsed.is_discarded() || !parsed.is_object()) {
          return R::failure("message " + std::to_string(index) + " is not a JSON object");
        }
        bodies[index] = std::move(parsed);
        raw[index] = true;
      } else {
        if (raw.count(index) && raw[index]) {
          return R::failure("message " + std::to_string(index) + " mixes raw and field forms");
        }
        auto& object = bodies[index];
        if (object.is_null()) object = nlohmann::json::object();
        object[name] = field.value;
        raw[index] = false;
      }
    }
  }

  if (!have_count) return R::failure("missing count");
  if (count > 0 && !have_ofs) return R::failure("missing ofs");
  for (const auto& [index, unused] : bodies) {
    if (index >= count) {
      return R::failure("message " + std::to_string(index) + " beyond count " + std::to_string(count));
    }
  }
  for (std::int64_t k = 0; k < count; ++k) {
    auto it = bodies.find(k);
    if (it == bodies.end()) return R::failure("message " + std::to_string(k) + " is missing");
    batch.messages.push_back({ofs + k, std::move(it->second)});
  }
  return R::success(std::move(batch));
}

}  // namespace kelvari::firestore::webchannel
