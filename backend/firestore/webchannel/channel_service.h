#pragma once
// The server side of one WebChannel endpoint (e.g. the Listen channel): handshakes create
// sessions bound to a stream handler, forward POSTs feed them, back-channel GETs drain them,
// terminate requests drop them. HTTP-agnostic: the caller passes the query string and body
// and writes the answer (or streams through a BackChannelSink).
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "scheduler.h"
#include "session.h"
#include "stream.h"

namespace kelvari::firestore::webchannel {

struct ChannelResponse {
  int status = 200;
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
};

// Creates the handler of a new channel; it may answer through open.sender right away (for
// instance with an in-band error when the credentials are refused).
using HandlerFactory = std::function<std::shared_ptr<StreamHandler>(const StreamOpen&)>;

// Returns a fresh unguessable URL-safe identifier. Session ids stand in for the caller's
// credentials on every request after the handshake, so they must not be predictable.
using IdGenerator = std::function<std::string()>;
std::string random_session_id();

class ChannelService {
 public:
  ChannelService(std::string path, Scheduler& scheduler, ChannelConfig config,
                 HandlerFactory factory, IdGenerator ids = random_session_id);
  ~ChannelService();
  ChannelService(const ChannelService&) = delete;
  ChannelService& operator=(const ChannelService&) = delete;

  // Handshake, forward messages, or termination.
  ChannelResponse handle_post(std::string_view query, std::string_view body);

  // Back-channel GET. On refusal returns the response to send instead; otherwise the sink is
  // attached and the returned function must be called when its connection closes.
  struct GetOutcome {
    std::optional<ChannelResponse> refusal;
    std::function<void()> on_disconnect;
  };
  GetOutcome handle_get(std::string_view query, std::shared_ptr<BackChannelSink> sink);

  // Headers for the streamed GET response.
  static std::vector<std::pair<std::string, std::string>> back_channel_headers();

  std::size_t session_count() const;
  // Drops sessions idle past the configured timeout; also runs periodically by itself.
  void expire_idle_sessions();
  // Closes every session (service shutdown).
  void close_all();

 private:
  ChannelResponse handshake(const std::map<std::string, std::string>& params,
                            std::string_view body);
  std::shared_ptr<Session> find(const std::map<std::string, std::string>& params) const;
  void schedule_sweep();

  const std::string path_;
  Scheduler& scheduler_;
  const ChannelConfig config_;
  HandlerFactory factory_;
  IdGenerator ids_;

  mutable std::mutex mutex_;
  std::map<std::string, std::shared_ptr<Session>> sessions_;
  TimerId sweep_timer_ = 0;
  bool stopped_ = false;
  // Lets a sweep that is already running finish before the service goes away.
  struct SweepGuard {
    std::mutex mutex;
    bool alive = true;
  };
  std::shared_ptr<SweepGuard> sweep_guard_ = std::make_shared<SweepGuard>();
};

}  // namespace kelvari::firestore::webchannel
