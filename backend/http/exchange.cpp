/*
 * Turns the calls a handler makes for one request into ordered posts to its connection, with at
 * most one response. Under one mutex the phase goes from none to complete, directly or through
 * streaming, and the lost flag cuts off whatever remains once the peer is gone. Close callbacks
 * are held here until the connection reports the loss.
 */
#include <nlohmann/json.hpp>

#include "http/connection.h"

namespace kelvari::http {

Exchange::Exchange(std::shared_ptr<Connection> connection, Request request)
    : connection_(std::move(connection)), request_(std::move(request)) {}

Exchange::~Exchange() {
  std::lock_guard lock(mutex_);
  if (lost_) return;
  if (phase_ == Phase::none) {
    nlohmann::json body{{"error", {{"code", 500}, {"message", "the server did not answer this request"}}}};
    connection_->post_response(Response::json(500, body.dump()));
  } else if (phase_ == Phase::streaming) {
    // A stream whose last holder never called end() is still terminated, so the client does not
    // wait for more chunks.
    connection_->post_stream_end();
  }
}

// Posting happens under the mutex so that chunks, the end marker and the response keep the
// order the callers established.
bool Exchange::respond(Response response) {
  std::lock_guard lock(mutex_);
  if (phase_ != Phase::none || lost_) return false;
  // The phase is set before posting, so a post that returns false still uses up the single
  // response.
  phase_ = Phase::complete;
  return connection_->post_response(std::move(response));
}

bool Exchange::respond(int status, std::string body, std::string content_type) {
  Response response{status, {}, std::move(body)};
  response.headers.set("Content-Type", std::move(content_type));
  return respond(std::move(response));
}

bool Exchange::start_stream(int status, Headers headers) {
  std::lock_guard lock(mutex_);
  if (phase_ != Phase::none || lost_) return false;
  phase_ = Phase::streaming;
  return connection_->post_stream_head(status, std::move(headers));
}

bool Exchange::write(std::string chunk) {
  std::lock_guard lock(mutex_);
  if (phase_ != Phase::streaming || lost_) return false;
  if (chunk.empty()) return true;  // an empty chunk would end the stream
  return connection_->post_chunk(std::move(chunk));
}

void Exchange::end() {
  std::lock_guard lock(mutex_);
  if (phase_ != Phase::streaming || lost_) return;
  phase_ = Phase::complete;
  connection_->post_stream_end();
}

void Exchange::on_close(std::function<void()> callback) {
  {
    std::lock_guard lock(mutex_);
    if (!lost_) {
      // After a complete response the callback is dropped, since there is nothing left to
      // interrupt.
      if (phase_ != Phase::complete) close_callbacks_.push_back(std::move(callback));
      return;
    }
  }
  callback();
}

void Exchange::connection_lost() {
  std::vector<std::function<void()>> callbacks;
  {
    std::lock_guard lock(mutex_);
    if (lost_) return;
    lost_ = true;
    if (phase_ == Phase::complete) return;
    callbacks.swap(close_callbacks_);
  }
  // Runs with the mutex released, so a callback may call back into this exchange; std::mutex is
  // not recursive.
  for (auto& callback : callbacks) callback();
}

bool Exchange::is_open() const {
  std::lock_guard lock(mutex_);
  return !lost_;
}

bool Exchange::complete() const {
  std::lock_guard lock(mutex_);
  return phase_ == Phase::complete;
}

bool Exchange::responded() const {
  std::lock_guard lock(mutex_);
  return phase_ != Phase::none;
}

}  // namespace kelvari::http
