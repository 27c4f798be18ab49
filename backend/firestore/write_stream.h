#pragma once
// One Write stream: a handshake that hands out a stream token, then one atomic commit per
// request, answered in order. After a failed batch the stream is finished: the client opens a
// new one and re-sends the batches that followed.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include <nlohmann/json.hpp>

#include "firestore/document_service.h"
#include "stream.h"

namespace kelvari::firestore {

class WriteStream final : public webchannel::StreamHandler {
 public:
  WriteStream(DocumentService& service, OptionalCaller caller, fs::DatabaseId db,
              std::weak_ptr<webchannel::StreamSender> sender, CredentialCheck credentials = {});

  void on_message(const nlohmann::json& message) override;
  void on_close() override;
  std::string caller_key() const override { return caller_ ? caller_->uid : std::string(); }

 private:
  std::string next_token();
  void fail(const Status& error);

  DocumentService& service_;
  const OptionalCaller caller_;
  const CredentialCheck credentials_;
  const fs::DatabaseId db_;
  std::weak_ptr<webchannel::StreamSender> sender_;
  std::mutex mutex_;
  bool handshaken_ = false;
  bool closed_ = false;
  std::uint64_t token_counter_ = 0;
  std::string stream_id_;
};

}  // namespace kelvari::firestore
