#pragma once
// Back-channel framing of the WebChannel protocol: each chunk is "<length>\n<payload>", where
// the length counts UTF-16 code units of the payload as the browser decodes it (characters
// outside the BMP count 2), not bytes.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvari::firestore::webchannel {

// Number of UTF-16 code units the UTF-8 text decodes to. Invalid sequences count one unit per
// offending byte, as a decoder replacing them with U+FFFD would.
std::size_t utf16_length(std::string_view utf8);

// One framed chunk ready to write: "<utf16 length>\n<payload>".
std::string frame_chunk(std::string_view payload);

// The JSON text of one back-channel array list: [[id,payload],[id,payload],...], followed by
// a newline. A payload is a JSON array: [message] for a stream message, ["noop"], ["c",...].
struct OutgoingArray {
  std::int64_t id = 0;
  std::string payload_json;
};
std::string encode_array_list(const std::vector<OutgoingArray>& arrays);

// Incremental reader of a framed back channel, as the browser client consumes it: bytes may
// arrive split anywhere (inside the length, inside a multi-byte character).
class FrameReader {
 public:
  // Appends bytes; returns every chunk completed by them.
  std::vector<std::string> feed(std::string_view bytes);
  // True when an unrecoverable framing error was seen (length not a number).
  bool failed() const { return failed_; }
  // Bytes buffered that do not yet form a whole chunk.
  std::size_t buffered() const { return buffer_.size(); }

 private:
  std::string buffer_;
  bool failed_ = false;
};

}  // namespace kelvari::firestore::webchannel
