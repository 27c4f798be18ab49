#include "firestore/write_stream.h"

#include "core/base64.h"
#include "core/document_json.h"
#include "webchannel/channel_service.h"

namespace kelvari::firestore {

using nlohmann::json;

WriteStream::WriteStream(DocumentService& service, OptionalCaller caller, fs::DatabaseId db,
                         std::weak_ptr<webchannel::StreamSender> sender, CredentialCheck credentials)
    : service_(service),
      caller_(std::move(caller)),
      credentials_(credentials ? std::move(credentials) : expiry_check(caller_)),
      db_(std::move(db)),
      sender_(std::move(sender)),
      stream_id_(webchannel::random_session_id()) {}

std::string WriteStream::next_token() {
  std::string bytes(8, '\0');
  auto n = ++token_counter_;
  for (int i = 7; i >= 0; --i) {
    bytes[static_cast<std::size_t>(i)] = static_cast<char>(n & 0xFF);
    n >>= 8;
  }
  return base64_encode(bytes);
}

void WriteStream::fail(const Status& error) {
  closed_ = true;
  if (auto sender = sender_.lock()) {
    sender->fail(status_number(error.code()), status_name(error.code()), error.message());
  }
}

void WriteStream::on_message(const json& message) {
  std::lock_guard lock(mutex_);
  if (closed_) return;
  if (auto refused = credentials_()) return fail({StatusCode::unauthenticated, *refused});
  auto sender = sender_.lock();
  if (!sender) return;
  if (!handshaken_) {
    // The first request names the database only; it is answered with the stream's token.
    handshaken_ = true;
    sender->send({{"streamId", stream_id_}, {"streamToken", next_token()}});
    if (!message.contains("writes") || message["writes"].empty()) return;
  }
  if (!message.contains("writes")) return;
  const auto& writes_json = message["writes"];
  if (!writes_json.is_array()) {
    return fail(invalid_argument("writes must be an array."));
  }
  // The client's final request when it closes the stream carries no writes: nothing to answer.
  if (writes_json.empty()) return;
  auto writes = fs::writes_from_json(writes_json, db_);
  if (!writes) return fail(writes.error());
  auto result = service_.apply_writes(caller_, *writes, std::nullopt);
  if (!result) return fail(result.error());
  json reply = fs::commit_result_to_json(*result);
  reply["streamToken"] = next_token();
  sender->send(reply);
}

void WriteStream::on_close() {
  std::lock_guard lock(mutex_);
  closed_ = true;
}

}  // namespace kelvari::firestore
