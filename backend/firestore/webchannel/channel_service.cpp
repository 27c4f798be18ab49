/*
 * Serves the HTTP side of the channel: POSTs open a session, feed it messages or terminate it, and
 * GETs attach a sink through which the session writes its arrays. Requests find their session by
 * SID in sessions_, which mutex_ guards together with stopped_. Sessions are closed only after
 * they have left the map and the lock is released. A sweep timer re-arms itself to close idle
 * sessions until close_all sets stopped_. Destruction first disarms the sweep through its own
 * guard, then closes what is left.
 */
#include "channel_service.h"

#include <algorithm>
#include <charconv>

#include "core/random_id.h"

namespace kelvari::firestore::webchannel {
namespace {

constexpr int kProtocolVersion = 8;
constexpr int kServerVersion = 12;

ChannelResponse bad_request(std::string message) {
  // The client looks for "Unknown SID" past the first character of the body.
  return {400, "Bad request: " + std::move(message) + "\n",
          {{"Content-Type", "text/plain; charset=utf-8"}}};
}

ChannelResponse framed(std::string payload) {
  return {200, frame_chunk(payload),
          {{"Content-Type", "text/plain; charset=utf-8"}, {"Cache-Control", "no-store"}}};
}

std::optional<std::int64_t> int_param(const std::map<std::string, std::string>& params,
                                      const std::string& key) {
  auto it = params.find(key);
  if (it == params.end() || it->second.empty()) return std::nullopt;
  std::int64_t value = 0;
  const auto& text = it->second;
  const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The error code covers text without digits and numbers that overflow; the pointer check refuses
  // trailing characters, so "12x" gives nullopt and not 12.
  if (ec != std::errc() || ptr != text.data() + text.size()) return std::nullopt;
  return value;
}

// An absent key and an empty value look the same here; where presence matters the callers ask the
// map itself.
std::string param(const std::map<std::string, std::string>& params, const std::string& key) {
  auto it = params.find(key);
  return it == params.end() ? std::string() : it->second;
}

}  // namespace

std::string random_session_id() { return random_token(18); }

ChannelService::ChannelService(std::string path, Scheduler& scheduler, ChannelConfig config,
                               HandlerFactory factory, IdGenerator ids)
    : path_(std::move(path)),
      scheduler_(scheduler),
      config_(config),
      factory_(std::move(factory)),
      ids_(std::move(ids)) {
  // schedule_sweep needs mutex_ held, since it writes sweep_timer_, which close_all reads under
  // that lock.
  std::lock_guard lock(mutex_);
  schedule_sweep();
}

ChannelService::~ChannelService() {
  {
    // Waits for a running sweep to end and makes a later one return before it touches this object.
    // The timer callback holds its own share of the guard, so the guard may outlive the service.
    std::lock_guard guard(sweep_guard_->mutex);
    sweep_guard_->alive = false;
  }
  close_all();
}

ChannelResponse ChannelService::handle_post(std::string_view query, std::string_view body) {
  auto params = parse_query(query);
  if (!params) return bad_request(params.error().message());
  const auto& p = params.value();

  // Comes before the SID checks and answers 200 even when no session is found, so a repeated
  // terminate does no harm.
  if (param(p, "TYPE") == "terminate") {
    std::shared_ptr<Session> session = find(p);
    if (session) {
      {
        std::lock_guard lock(mutex_);
        sessions_.erase(session->id());
      }
      // Outside the lock, so that handler code reached from close does not run under mutex_.
      session->close();
    }
    return {200, "", {{"Content-Type", "text/plain; charset=utf-8"}}};
  }

  // Goes by presence, not value: an empty SID is looked up and refused as unknown.
  if (p.find("SID") == p.end()) return handshake(p, body);

  auto session = find(p);
  if (!session) return bad_request("Unknown SID");
  // Applied before the body is decoded, so the acknowledgement counts even if the body is then
  // refused. A missing or malformed AID is skipped.
  if (auto aid = int_param(p, "AID")) session->acknowledge(*aid);
  auto batch = decode_forward_channel(body);
  if (!batch) return bad_request(batch.error().message());
  session->process(batch.value().messages);
  // Read after process, so answers the handler sends during that call are included.
  const auto status = session->status();
  return framed("[" + std::to_string(status.back_channel_present ? 1 : 0) + "," +
                std::to_string(status.last_array_id) + "," +
                std::to_string(status.pending_bytes) + "]\n");
}

ChannelResponse ChannelService::handshake(const std::map<std::string, std::string>& p,
                                          std::string_view body) {
  const auto version = param(p, "VER");
  // A missing VER is accepted; only a differing one is refused.
  if (!version.empty() && version != std::to_string(kProtocolVersion)) {
    return bad_request("unsupported channel version " + version);
  }
  auto batch = decode_forward_channel(body);
  if (!batch) return bad_request(batch.error().message());

  auto headers = std::move(batch.value().headers);
  if (auto it = p.find("$httpHeaders"); it != p.end()) {
    auto extra = parse_header_block(it->second);
    if (!extra) return bad_request(extra.error().message());
    for (auto& header : extra.value()) headers.push_back(std::move(header));
  }

  const bool wants_http_session_id = p.count("X-HTTP-Session-Id") > 0;
  auto session = std::make_shared<Session>(ids_(), wants_http_session_id ? ids_() : "",
                                           scheduler_, config_);
  StreamOpen open{path_, param(p, "database"), std::move(headers), session};
  // The factory runs without the lock and before the session enters the map, so no request can
  // reach a session that has no handler yet.
  session->set_handler(factory_(open));
  bool too_many = false;
  {
    std::lock_guard lock(mutex_);
    // Checked under the same lock as the insertion; otherwise a session could enter the map after
    // close_all had emptied it and never be closed by it.
    if (stopped_) return {503, "Shutting down\n", {}};
    const std::string& caller = session->caller_key();
    // An empty caller key is exempt from the cap.
    if (!caller.empty()) {
      auto open_sessions = std::count_if(sessions_.begin(), sessions_.end(),
                                         [&](const auto& s) { return s.second->caller_key() == caller; });
      // The new session is not in the map yet: with a cap of 2, the third handshake counts 2 and
      // is over.
      too_many = static_cast<std::size_t>(open_sessions) >= config_.max_sessions_per_caller;
    }
    // Stored even when over the cap, because the client needs a SID that resolves to fetch the
    // error by GET.
    sessions_[session->id()] = session;
  }
  if (too_many) {
    // Answered in-band like any stream error; the session holds nothing more and expires.
    session->fail(8, "RESOURCE_EXHAUSTED",
                  "Too many open streams for this account (at most " +
                      std::to_string(config_.max_sessions_per_caller) + " per channel).");
    session->release_handler();
  }

  nlohmann::json c = {"c", session->id(), "", kProtocolVersion, kServerVersion,
                      config_.advertised_keepalive.count()};
  ChannelResponse response = framed(encode_array_list({{0, c.dump()}}));
  if (wants_http_session_id) {
    response.headers.emplace_back("X-HTTP-Session-Id", session->http_session_id());
  }
  // The reply is already built as array 0, so what the handler answers here does not change it and
  // waits for the back channel.
  session->process(batch.value().messages);
  return response;
}

ChannelService::GetOutcome ChannelService::handle_get(std::string_view query,
                                                      std::shared_ptr<BackChannelSink> sink) {
  auto params = parse_query(query);
  if (!params) return {bad_request(params.error().message()), {}};
  const auto& p = params.value();
  if (param(p, "TYPE") == "terminate") {
    // The image-GET fallback of termination.
    handle_post(query, "");
    return {ChannelResponse{200, "", {{"Content-Type", "text/plain; charset=utf-8"}}}, {}};
  }
  auto session = find(p);
  if (!session) return {bad_request("Unknown SID"), {}};
  const auto aid = int_param(p, "AID").value_or(0);
  // Before attach, so that acknowledged arrays are gone from the queue when the new sink gets its
  // first data.
  session->acknowledge(aid);
  const bool long_poll = param(p, "CI") == "1";
  std::optional<std::chrono::milliseconds> timeout;
  // Zero, negative or malformed values leave timeout empty, and the choice to the session.
  if (auto to = int_param(p, "TO"); to && *to > 0) timeout = std::chrono::milliseconds(*to);

  // Taken before sink is moved away. It serves to tell detach which sink went, while the weak
  // pointer keeps a pending callback from prolonging the session's life.
  const BackChannelSink* raw = sink.get();
  std::weak_ptr<Session> weak = session;
  session->attach(std::move(sink), long_poll, aid, timeout);
  return {std::nullopt, [weak, raw] {
            if (auto s = weak.lock()) s->detach(raw);
          }};
}

std::vector<std::pair<std::string, std::string>> ChannelService::back_channel_headers() {
  return {{"Content-Type", "text/plain; charset=utf-8"},
          {"Cache-Control", "no-cache, no-store, max-age=0, must-revalidate"},
          {"X-Content-Type-Options", "nosniff"}};
}

// Null for an unknown SID and for a wrong gsessionid alike, so callers answer both the same way.
// The comparison can run after unlocking because the shared pointer keeps the session alive.
std::shared_ptr<Session> ChannelService::find(const std::map<std::string, std::string>& p) const {
  const auto sid = param(p, "SID");
  std::shared_ptr<Session> session;
  {
    std::lock_guard lock(mutex_);
    auto it = sessions_.find(sid);
    if (it == sessions_.end()) return nullptr;
    session = it->second;
  }
  // The HTTP session id is echoed only when the client could read it; when echoed it must match.
  if (auto it = p.find("gsessionid"); it != p.end() && it->second != session->http_session_id()) {
    return nullptr;
  }
  return session;
}

std::size_t ChannelService::session_count() const {
  std::lock_guard lock(mutex_);
  return sessions_.size();
}

void ChannelService::expire_idle_sessions() {
  const auto deadline = scheduler_.now() - config_.session_idle_timeout;
  // Gathered under the lock, closed after it.
  std::vector<std::shared_ptr<Session>> expired;
  {
    std::lock_guard lock(mutex_);
    for (auto it = sessions_.begin(); it != sessions_.end();) {
      if (it->second->expired(deadline)) {
        expired.push_back(it->second);
        it = sessions_.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (auto& session : expired) session->close();
}

void ChannelService::schedule_sweep() {
  // With a timeout of 60s a sweep would run every 15s, so an idle session can outstay its limit by
  // about a quarter.
  sweep_timer_ = scheduler_.after(config_.session_idle_timeout / 4, [this, guard = sweep_guard_] {
    // Held for the whole sweep; this is what the destructor waits on.
    std::lock_guard running(guard->mutex);
    if (!guard->alive) return;
    // Must come before mutex_ is taken below, since it locks mutex_ itself.
    expire_idle_sessions();
    std::lock_guard lock(mutex_);
    if (!stopped_) schedule_sweep();
  });
}

void ChannelService::close_all() {
  std::map<std::string, std::shared_ptr<Session>> sessions;
  {
    std::lock_guard lock(mutex_);
    stopped_ = true;
    if (sweep_timer_) scheduler_.cancel(sweep_timer_);
    sweep_timer_ = 0;
    // Leaves the map empty, so a second call, such as the destructor's after an explicit
    // close_all, finds nothing to close.
    sessions.swap(sessions_);
  }
  // The server reason is what makes attached clients receive a "stop" array.
  for (auto& [id, session] : sessions) session->close(Session::CloseReason::server);
}

}  // namespace kelvari::firestore::webchannel
