/*
 * Keeps one channel's state across the separate HTTP requests that carry it. Outgoing messages
 * become numbered arrays in a queue, are written to the attached GET, and stay queued until the
 * client acknowledges them, so a later GET can repeat what was lost. Incoming messages are put
 * back in map id order before the handler sees them. Methods ending in _locked expect mutex_ to be
 * held, while handler callbacks run with it released.
 */
#include "session.h"

namespace kelvari::firestore::webchannel {
namespace {

std::string dump(const nlohmann::json& value) {
  // Invalid UTF-8 inside stored strings must not take the channel down.
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

Session::Session(std::string id, std::string http_session_id, Scheduler& scheduler,
                 const ChannelConfig& config)
    : id_(std::move(id)),
      http_session_id_(std::move(http_session_id)),
      scheduler_(scheduler),
      config_(config),
      last_activity_(scheduler.now()) {}

Session::~Session() {
  if (timer_) scheduler_.cancel(timer_);
}

void Session::set_handler(std::shared_ptr<StreamHandler> handler) {
  std::lock_guard lock(mutex_);
  // The key is read before the pointer is moved away on the next line.
  caller_key_ = handler ? handler->caller_key() : std::string();
  handler_ = std::move(handler);
}

void Session::send(const nlohmann::json& message) {
  std::string payload = "[" + dump(message) + "]";
  std::lock_guard lock(mutex_);
  if (closed_ || discarding_) return;
  queue_locked(std::move(payload));
  flush_locked();
}

void Session::fail(int code, std::string_view status, std::string_view message) {
  nlohmann::json error = {{"error",
                           {{"code", code}, {"message", std::string(message)},
                            {"status", std::string(status)}}}};
  std::string payload = "[" + dump(error) + "]";
  std::lock_guard lock(mutex_);
  if (closed_ || discarding_) return;
  // From here on send() drops its messages, so the error is the last stream message. Arrays queued
  // earlier still go out ahead of it.
  discarding_ = true;
  waiting_.clear();
  queue_locked(std::move(payload));
  flush_locked();
}

void Session::hold() {
  std::lock_guard lock(mutex_);
  // Holds nest, and nothing is flushed while the count is above zero. Three sends inside a hold
  // leave as one chunk, which matters for a long poll because its GET ends after the first write.
  ++holds_;
}

void Session::release() {
  std::lock_guard lock(mutex_);
  if (holds_ > 0 && --holds_ == 0) flush_locked();
}

bool Session::finished() const {
  std::lock_guard lock(mutex_);
  return closed_ || discarding_;
}

void Session::acknowledge(std::int64_t aid) {
  std::lock_guard lock(mutex_);
  last_activity_ = scheduler_.now();
  while (!queue_.empty() && queue_.front().id <= aid) {
    // Bytes of arrays already written on this GET left unsent_bytes_ at the flush, so only
    // unwritten ones are subtracted here.
    if (queue_.front().id > sent_upto_) unsent_bytes_ -= queue_.front().payload_json.size();
    queued_bytes_ -= queue_.front().payload_json.size();
    queue_.pop_front();
  }
}

void Session::process(const std::vector<ForwardMessage>& messages) {
  // Held for the whole batch so that two POSTs cannot interleave their deliveries. mutex_ is taken
  // only in short steps, because the handler may answer through send(), which locks it.
  std::lock_guard order(process_mutex_);
  for (const auto& message : messages) {
    {
      std::lock_guard lock(mutex_);
      last_activity_ = scheduler_.now();
      if (closed_ || discarding_) return;
      if (message.map_id < next_map_id_) continue;  // a retried POST: already applied
      if (message.map_id > next_map_id_) {
        if (waiting_.size() >= config_.max_pending_messages) continue;
        // Parked until the gap closes: with id 3 expected, 5 waits here, and a later batch of 3
        // and 4 releases it after 4. A second copy of a parked id is ignored.
        waiting_.emplace(message.map_id, message.body);
        continue;
      }
      ++next_map_id_;
    }
    deliver(message.body);
    // Messages that arrived ahead of this one can go now.
    while (true) {
      nlohmann::json next;
      {
        std::lock_guard lock(mutex_);
        auto it = waiting_.find(next_map_id_);
        if (closed_ || discarding_ || it == waiting_.end()) break;
        next = std::move(it->second);
        waiting_.erase(it);
        ++next_map_id_;
      }
      deliver(next);
    }
  }
}

void Session::deliver(const nlohmann::json& message) {
  std::shared_ptr<StreamHandler> handler;
  {
    std::lock_guard lock(mutex_);
    // The local copy keeps the handler alive if close() drops the session's own reference during
    // the call.
    handler = handler_;
  }
  if (!handler) return;
  try {
    handler->on_message(message);
  } catch (const std::exception& e) {
    fail(13, "INTERNAL", std::string("Internal error: ") + e.what());
  }
}

ForwardStatus Session::status() {
  std::lock_guard lock(mutex_);
  // The middle value is the highest array id handed out so far; the last counts bytes not yet
  // written on the current GET.
  return {sink_ != nullptr, next_array_id_ - 1, unsent_bytes_};
}

void Session::attach(std::shared_ptr<BackChannelSink> sink, bool long_poll, std::int64_t aid,
                     std::optional<std::chrono::milliseconds> long_poll_timeout) {
  std::lock_guard lock(mutex_);
  if (sink_) {
    // A GET that ends empty counts as a failed request on the client: give it a noop.
    if (sink_bytes_ == 0 && !closed_) {
      queue_locked("[\"noop\"]");
      // Long-poll mode makes the flush end the old GET after its write. If a hold blocks that
      // flush, the check below ends it instead.
      long_poll_ = true;
      flush_locked();
    }
    if (sink_) end_sink_locked();
  }
  if (closed_) {
    sink->finish();
    return;
  }
  sink_ = std::move(sink);
  long_poll_ = long_poll;
  ++sink_generation_;
  sink_bytes_ = 0;
  sink_attached_at_ = scheduler_.now();
  last_activity_ = sink_attached_at_;
  // Everything the client has not acknowledged goes out again on this GET.
  sent_upto_ = aid;
  unsent_bytes_ = 0;
  for (const auto& array : queue_) {
    if (array.id > sent_upto_) unsent_bytes_ += array.payload_json.size();
  }
  // Ids rise along the queue, so checking the last one is enough.
  const bool has_data = !queue_.empty() && queue_.back().id > sent_upto_;
  if (long_poll_) {
    if (has_data) {
      flush_locked();
      return;
    }
    auto timeout = long_poll_timeout.value_or(config_.long_poll_timeout);
    if (timeout > config_.long_poll_timeout_max) timeout = config_.long_poll_timeout_max;
    if (timeout < std::chrono::milliseconds(1)) timeout = std::chrono::milliseconds(1);
    arm_timer_locked(timeout);
    return;
  }
  // Streaming: the first bytes must leave at once, or the client decides a proxy buffers
  // the response and falls back to long polling.
  if (!has_data) queue_locked("[\"noop\"]");
  flush_locked();
  // The flush may already have ended or lost the sink, in which case there is nothing to keep
  // alive.
  if (sink_) arm_timer_locked(config_.keepalive_interval);
}

void Session::detach(const BackChannelSink* sink) {
  std::lock_guard lock(mutex_);
  // A late close notice from a GET that has since been replaced must not detach its successor. The
  // queue is kept for the next GET.
  if (sink_.get() != sink) return;
  if (timer_) scheduler_.cancel(timer_);
  timer_ = 0;
  sink_.reset();
  last_activity_ = scheduler_.now();
}

void Session::close(CloseReason reason) {
  std::shared_ptr<StreamHandler> handler;
  {
    std::lock_guard lock(mutex_);
    if (closed_) return;
    closed_ = true;
    if (sink_ && reason == CloseReason::server) {
      // An open hold would otherwise block the flush and the client would not get the stop.
      holds_ = 0;
      queue_locked("[\"stop\"]");
      const bool long_poll = long_poll_;
      long_poll_ = true;  // end the GET right after writing
      flush_locked();
      long_poll_ = long_poll;
    }
    if (sink_) end_sink_locked();
    queue_.clear();
    queued_bytes_ = 0;
    waiting_.clear();
    unsent_bytes_ = 0;
    // Moving the handler out under the lock means on_close() runs once, even if close() and
    // release_handler() both get here.
    handler = std::move(handler_);
  }
  if (handler) handler->on_close();
}

bool Session::closed() const {
  std::lock_guard lock(mutex_);
  return closed_;
}

bool Session::expired(Clock::time_point deadline) const {
  std::lock_guard lock(mutex_);
  // A session with a GET attached does not expire, however quiet it is.
  return !sink_ && last_activity_ < deadline;
}

void Session::queue_locked(std::string payload_json) {
  // Reaching the limit exactly is allowed. Acknowledged arrays no longer count, but written ones
  // do until then.
  if (queued_bytes_ + payload_json.size() > config_.max_queued_bytes) return overflow_locked();
  unsent_bytes_ += payload_json.size();
  queued_bytes_ += payload_json.size();
  queue_.push_back({next_array_id_++, std::move(payload_json)});
}

// The client does not read what it asked for: what is queued can no longer reach it whole, so
// it goes, the stream fails and its handler lets go of its targets.
void Session::overflow_locked() {
  discarding_ = true;
  waiting_.clear();
  queue_.clear();
  unsent_bytes_ = 0;
  queued_bytes_ = 0;
  nlohmann::json error = {{"error",
                           {{"code", 8},
                            {"message", "Too much unread data on this stream (more than " +
                                            std::to_string(config_.max_queued_bytes / (1024 * 1024)) + " MiB)."},
                            {"status", "RESOURCE_EXHAUSTED"}}}};
  std::string payload = "[" + dump(error) + "]";
  unsent_bytes_ = queued_bytes_ = payload.size();
  // Pushed directly, since going through queue_locked() could overflow again if the limit were
  // smaller than this error. The caller's flush sends it.
  queue_.push_back({next_array_id_++, std::move(payload)});
  std::weak_ptr<Session> weak = weak_from_this();
  // The callers hold mutex_, so the handler is released from a scheduler task instead of here.
  scheduler_.after(std::chrono::milliseconds(0), [weak] {
    if (auto self = weak.lock()) self->release_handler();
  });
}

// Outside every lock of the stream: the handler takes its own.
void Session::release_handler() {
  std::shared_ptr<StreamHandler> handler;
  {
    std::lock_guard lock(mutex_);
    handler = std::move(handler_);
  }
  if (handler) handler->on_close();
}

void Session::flush_locked() {
  if (!sink_ || holds_ > 0) return;
  std::vector<OutgoingArray> batch;
  for (const auto& array : queue_) {
    if (array.id > sent_upto_) batch.push_back(array);
  }
  if (batch.empty()) return;
  std::string bytes = frame_chunk(encode_array_list(batch));
  // The mark moves before write(), so a nested flush would not send the same batch twice. If the
  // write fails, the arrays are still queued and the next attach() resets the mark.
  sent_upto_ = batch.back().id;
  unsent_bytes_ = 0;
  sink_bytes_ += bytes.size();
  last_write_ = scheduler_.now();
  auto sink = sink_;  // write() may detach through a close callback
  if (!sink->write(std::move(bytes))) {
    if (sink_ == sink) {
      if (timer_) scheduler_.cancel(timer_);
      timer_ = 0;
      sink_.reset();
    }
    return;
  }
  if (sink_ != sink) return;
  const bool too_old = last_write_ - sink_attached_at_ >= config_.streaming_max_age;
  // A streaming GET is also ended once it is too old or too large; the session stays open and
  // continues on the next GET.
  if (long_poll_ || too_old || sink_bytes_ >= config_.streaming_max_bytes) end_sink_locked();
}

void Session::end_sink_locked() {
  if (timer_) scheduler_.cancel(timer_);
  timer_ = 0;
  // The member is emptied before finish(), so code reached from that call finds no GET attached.
  auto sink = std::move(sink_);
  sink_.reset();
  last_activity_ = scheduler_.now();
  if (sink) sink->finish();
}

void Session::arm_timer_locked(std::chrono::milliseconds delay) {
  if (timer_) scheduler_.cancel(timer_);
  std::weak_ptr<Session> weak = weak_from_this();
  // Cancelling cannot stop a callback that has already started, so on_timer() compares this number
  // to ignore timers of an earlier GET. The weak pointer keeps a pending timer from prolonging the
  // session's life.
  const auto generation = sink_generation_;
  timer_ = scheduler_.after(delay, [weak, generation] {
    if (auto self = weak.lock()) self->on_timer(generation);
  });
}

void Session::on_timer(std::uint64_t generation) {
  std::lock_guard lock(mutex_);
  if (!sink_ || generation != sink_generation_ || closed_) return;
  timer_ = 0;
  const auto now = scheduler_.now();
  if (long_poll_) {
    // Never end a GET empty-handed: the client counts that as a failed request.
    queue_locked("[\"noop\"]");
    flush_locked();
    return;
  }
  const auto idle = now - last_write_;
  if (idle >= config_.keepalive_interval) {
    queue_locked("[\"noop\"]");
    flush_locked();
    if (sink_) arm_timer_locked(config_.keepalive_interval);
  } else {
    // Writes do not re-arm the timer; it corrects itself here. With a 30 s interval and a write at
    // 10 s, the timer fires at 30 s, finds 20 s of silence and waits 10 s more.
    arm_timer_locked(std::chrono::duration_cast<std::chrono::milliseconds>(
        config_.keepalive_interval - idle));
  }
}

}  // namespace kelvari::firestore::webchannel
