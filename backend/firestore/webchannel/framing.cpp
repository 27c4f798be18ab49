#include "framing.h"

namespace kelvari::firestore::webchannel {
namespace {

// Length of the UTF-8 sequence starting with `lead`, or 0 when `lead` cannot start one.
std::size_t sequence_length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

bool is_continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Decodes one well-formed sequence at `pos`; returns its byte length or 0 when malformed or
// truncated at the end of the text.
std::size_t valid_sequence_at(std::string_view text, std::size_t pos) {
  const auto lead = static_cast<unsigned char>(text[pos]);
  const std::size_t n = sequence_length(lead);
  if (n == 0 || pos + n > text.size()) return 0;
  for (std::size_t i = 1; i < n; ++i) {
    if (!is_continuation(static_cast<unsigned char>(text[pos + i]))) return 0;
  }
  const auto second = static_cast<unsigned char>(text[pos + 1 < text.size() ? pos + 1 : pos]);
  if (n == 3 && lead == 0xE0 && second < 0xA0) return 0;  // overlong
  if (n == 3 && lead == 0xED && second >= 0xA0) return 0;  // surrogate half
  if (n == 4 && lead == 0xF0 && second < 0x90) return 0;  // overlong
  if (n == 4 && lead == 0xF4 && second >= 0x90) return 0;  // above U+10FFFF
  return n;
}

}  // namespace

std::size_t utf16_length(std::string_view utf8) {
  std::size_t units = 0;
  std::size_t pos = 0;
  while (pos < utf8.size()) {
    const std::size_t n = valid_sequence_at(utf8, pos);
    if (n == 0) {
      ++units;  // replacement character
      ++pos;
      continue;
    }
    units += (n == 4) ? 2 : 1;
    pos += n;
  }
  return units;
}

std::string frame_chunk(std::string_view payload) {
  std::string out = std::to_string(utf16_length(payload));
  out.reserve(out.size() + 1 + payload.size());
  out += '\n';
  out += payload;
  return out;
}

std::string encode_array_list(const std::vector<OutgoingArray>& arrays) {
  std::string out = "[";
  for (std::size_t i = 0; i < arrays.size(); ++i) {
    if (i) out += ',';
    out += '[';
    out += std::to_string(arrays[i].id);
    out += ',';
    out += arrays[i].payload_json;
    out += ']';
  }
  out += "]\n";
  return out;
}

std::vector<std::string> FrameReader::feed(std::string_view bytes) {
  std::vector<std::string> chunks;
  buffer_.append(bytes);
  while (!failed_) {
    const auto newline = buffer_.find('\n');
    if (newline == std::string::npos) {
      if (buffer_.size() > 20) failed_ = true;  // no length is that long
      break;
    }
    std::size_t wanted = 0;
    if (newline == 0) {
      failed_ = true;
      break;
    }
    for (std::size_t i = 0; i < newline; ++i) {
      const char c = buffer_[i];
      if (c < '0' || c > '9') {
        failed_ = true;
        break;
      }
      wanted = wanted * 10 + static_cast<std::size_t>(c - '0');
    }
    if (failed_) break;
    // Walk whole characters until `wanted` UTF-16 units are covered.
    std::size_t units = 0;
    std::size_t pos = newline + 1;
    while (units < wanted && pos < buffer_.size()) {
      const std::size_t n = valid_sequence_at(buffer_, pos);
      if (n == 0) {
        const auto lead = static_cast<unsigned char>(buffer_[pos]);
        const std::size_t expected = sequence_length(lead);
        if (expected > 1 && pos + expected > buffer_.size()) break;  // character split: wait
        ++units;
        ++pos;
        continue;
      }
      units += (n == 4) ? 2 : 1;
      pos += n;
    }
    if (units < wanted) break;  // need more bytes
    chunks.emplace_back(buffer_.substr(newline + 1, pos - newline - 1));
    buffer_.erase(0, pos);
  }
  return chunks;
}

}  // namespace kelvari::firestore::webchannel
