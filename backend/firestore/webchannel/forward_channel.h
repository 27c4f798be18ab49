#pragma once
// Decoding of WebChannel forward-channel requests (client → server): the form-encoded POST
// body carrying numbered messages, the optional block of stream headers sent at handshake,
// and the query string of every channel request. Pure functions: no state, no I/O.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/result.h"

namespace kelvari::firestore::webchannel {

struct ForwardMessage {
  std::int64_t map_id = 0;  // ofs + index within the request; unique per channel
  nlohmann::json body;      // the decoded message object
};

struct ForwardBatch {
  // Stream headers from a `headers=` field, names lower-cased, in sent order.
  std::vector<std::pair<std::string, std::string>> headers;
  std::vector<ForwardMessage> messages;  // ordered by map id
};

// Upper bound on messages in one request; a client never queues anywhere near this many.
inline constexpr std::int64_t kMaxMessagesPerRequest = 1000;

// Decodes `count=N&ofs=M&req0___data__=...` (optionally prefixed by `headers=...&`).
// Messages travel either as raw JSON under `__data__` or as string fields `reqK_<name>`.
Result<ForwardBatch> decode_forward_channel(std::string_view body);

// "Name:Value\r\n" lines (the `headers=` field, or the `$httpHeaders` URL parameter).
Result<std::vector<std::pair<std::string, std::string>>> parse_header_block(
    std::string_view block);

// A query string or form body as a map, decoded strictly; the later of repeated keys wins.
Result<std::map<std::string, std::string>> parse_query(std::string_view query);

}  // namespace kelvari::firestore::webchannel
