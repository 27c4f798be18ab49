#pragma once
// One WebChannel session: the client's numbered forward messages (deduplicated, applied in
// map-id order), the queue of numbered back-channel arrays kept until acknowledged, and the
// back-channel GET currently attached (streaming, or long polling that ends after each batch).
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "forward_channel.h"
#include "framing.h"
#include "scheduler.h"
#include "stream.h"

namespace kelvari::firestore::webchannel {

// Where back-channel bytes go: the body of one streamed HTTP GET response.
class BackChannelSink {
 public:
  virtual ~BackChannelSink() = default;
  // Writes and flushes at once; false once the connection is gone.
  virtual bool write(std::string bytes) = 0;
  // Ends the response.
  virtual void finish() = 0;
};

struct ChannelConfig {
  // Advertised to the client in the handshake; its watchdog fires after 1.5 × this.
  std::chrono::milliseconds advertised_keepalive{30000};
  // A streaming GET idle this long gets a noop.
  std::chrono::milliseconds keepalive_interval{20000};
  // A long-poll GET without data ends with a noop after this (or the request's TO).
  std::chrono::milliseconds long_poll_timeout{20000};
  std::chrono::milliseconds long_poll_timeout_max{40000};
  // Streaming GETs are ended after this long or this many bytes; the client reopens at once.
  std::chrono::milliseconds streaming_max_age{std::chrono::minutes(4)};
  std::size_t streaming_max_bytes = 4 * 1024 * 1024;
  // A session without a back channel for this long is dropped (its page went away).
  std::chrono::milliseconds session_idle_timeout{std::chrono::minutes(2)};
  // Out-of-order forward messages waiting for a gap to fill.
  std::size_t max_pending_messages = 1000;
  // Messages queued and not yet acknowledged, in bytes: beyond this (a client that does not
  // read) the stream fails with RESOURCE_EXHAUSTED and its work stops.
  std::size_t max_queued_bytes = 16 * 1024 * 1024;
  // Open sessions of one caller on one channel; the next handshake fails with RESOURCE_EXHAUSTED.
  std::size_t max_sessions_per_caller = 16;
};

// The forward-POST reply: [backChannelPresent, lastArrayIdQueued, pendingBytes].
struct ForwardStatus {
  bool back_channel_present = false;
  std::int64_t last_array_id = 0;
  std::size_t pending_bytes = 0;
};

class Session final : public StreamSender, public std::enable_shared_from_this<Session> {
 public:
  Session(std::string id, std::string http_session_id, Scheduler& scheduler,
          const ChannelConfig& config);
  ~Session() override;

  const std::string& id() const { return id_; }
  const std::string& http_session_id() const { return http_session_id_; }
  void set_handler(std::shared_ptr<StreamHandler> handler);
  // The handler's caller_key(), fixed at the handshake.
  const std::string& caller_key() const { return caller_key_; }
  // Closes the handler (it lets go of what it holds) while the session lives on to deliver
  // what is queued, e.g. the error that ended it.
  void release_handler();

  // StreamSender
  void send(const nlohmann::json& message) override;
  void fail(int code, std::string_view status, std::string_view message) override;
  bool finished() const override;
  void hold() override;
  void release() override;

  // Drops queued arrays with id ≤ aid (the client has them).
  void acknowledge(std::int64_t aid);
  // Hands new messages to the handler in map-id order, skipping those already processed.
  void process(const std::vector<ForwardMessage>& messages);
  ForwardStatus status();

  // Attaches a GET; it first receives every array after `aid`. A previous GET is ended.
  void attach(std::shared_ptr<BackChannelSink> sink, bool long_poll, std::int64_t aid,
              std::optional<std::chrono::milliseconds> long_poll_timeout);
  // The GET's connection went away.
  void detach(const BackChannelSink* sink);
  // Terminates the session: the handler is closed, the GET ended, nothing more is sent. When
  // the server ends it (shutdown), an attached GET first carries ["stop"], so the client
  // reconnects at once instead of discovering the loss on its next request.
  enum class CloseReason { client, server };
  void close(CloseReason reason = CloseReason::client);
  bool closed() const;
  // True when no GET is attached and nothing happened since `deadline`.
  bool expired(Clock::time_point deadline) const;

 private:
  void queue_locked(std::string payload_json);
  void overflow_locked();
  void flush_locked();
  void end_sink_locked();
  void arm_timer_locked(std::chrono::milliseconds delay);
  void on_timer(std::uint64_t generation);
  void deliver(const nlohmann::json& message);

  const std::string id_;
  const std::string http_session_id_;
  Scheduler& scheduler_;
  const ChannelConfig config_;

  // Guards the state below. Recursive because a sink may report its connection closed from
  // inside write().
  mutable std::recursive_mutex mutex_;
  std::shared_ptr<StreamHandler> handler_;
  std::deque<OutgoingArray> queue_;
  std::size_t queued_bytes_ = 0;  // payloads in queue_
  std::string caller_key_;
  std::int64_t next_array_id_ = 1;  // 0 is the handshake's "c" array
  std::int64_t sent_upto_ = 0;      // highest id written to the attached sink
  std::size_t unsent_bytes_ = 0;
  std::int64_t next_map_id_ = 0;
  std::map<std::int64_t, nlohmann::json> waiting_;  // arrived ahead of a gap
  bool discarding_ = false;
  bool closed_ = false;
  int holds_ = 0;

  std::shared_ptr<BackChannelSink> sink_;
  bool long_poll_ = false;
  std::uint64_t sink_generation_ = 0;
  std::size_t sink_bytes_ = 0;
  Clock::time_point sink_attached_at_{};
  Clock::time_point last_write_{};
  Clock::time_point last_activity_{};
  TimerId timer_ = 0;

  // Serialises message processing so that a handler sees one message at a time, in order.
  std::mutex process_mutex_;
};

}  // namespace kelvari::firestore::webchannel
