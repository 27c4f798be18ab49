#pragma once
// The seam between the WebChannel transport and the streams it carries (Listen, Write): a
// handler receives the client's messages in order; it answers through a sender, from any thread.
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace kelvari::firestore::webchannel {

class StreamSender {
 public:
  virtual ~StreamSender() = default;
  // Queues one response message for the back channel.
  virtual void send(const nlohmann::json& message) = 0;
  // Queues an in-band error ({"error":{code,message,status}}) and discards every later client
  // message of this channel: the client re-sends them on a new stream.
  virtual void fail(int code, std::string_view status, std::string_view message) = 0;
  // True once fail() was called or the channel was closed.
  virtual bool finished() const = 0;
  // Between hold() and the matching release(), sent messages wait and then leave together in
  // one chunk: a burst (a query's initial results) costs one network write instead of many.
  virtual void hold() {}
  virtual void release() {}
};

// Holds a sender's output for the scope.
class HeldOutput {
 public:
  explicit HeldOutput(std::shared_ptr<StreamSender> sender) : sender_(std::move(sender)) {
    if (sender_) sender_->hold();
  }
  ~HeldOutput() {
    if (sender_) sender_->release();
  }
  HeldOutput(const HeldOutput&) = delete;
  HeldOutput& operator=(const HeldOutput&) = delete;

 private:
  std::shared_ptr<StreamSender> sender_;
};

class StreamHandler {
 public:
  virtual ~StreamHandler() = default;
  virtual void on_message(const nlohmann::json& message) = 0;
  // The channel is gone (terminated, expired, or the service stopped). No further calls.
  virtual void on_close() = 0;
  // Whose channel this is (the caller's uid), for the sessions-per-caller limit; "" = nobody's.
  virtual std::string caller_key() const { return {}; }
};

// What a new channel knows at its handshake; the identity is bound to it here because later
// requests of the channel carry no credentials.
struct StreamOpen {
  std::string path;      // the channel path, e.g. "/google.firestore.v1.Firestore/Listen/channel"
  std::string database;  // the `database` URL parameter
  std::vector<std::pair<std::string, std::string>> headers;  // lower-cased names
  std::weak_ptr<StreamSender> sender;

  // The first value of a header, or empty.
  std::string header(std::string_view name) const {
    for (const auto& [key, value] : headers) {
      if (key == name) return value;
    }
    return {};
  }
};

}  // namespace kelvari::firestore::webchannel
