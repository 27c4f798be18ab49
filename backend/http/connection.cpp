/*
 * Drives one HTTP/1.1 connection as a chain of asynchronous steps: wait for a header, check host,
 * origin, route and size, read the body, run the handler, write the answer, then wait again or
 * close. Output goes through one queue, and a piece marked ends_response is what moves the
 * connection on to its next request. While an answer is pending, a read stays posted to notice a
 * peer that leaves. The callbacks hold a shared pointer to the connection, and close_now raises
 * closed_ so that those arriving late do nothing.
 */
#include "http/connection.h"

#include <limits>

#include <nlohmann/json.hpp>

#include "http/cors.h"

namespace kelvari::http {
namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = boost::beast::http;

namespace {

constexpr std::size_t kHeaderLimit = 64 * 1024;
// While a response is pending we keep reading to notice a vanished peer; beyond this much
// unanswered pipelined input we stop reading until the response is done.
constexpr std::size_t kMaxBufferedAhead = 1024 * 1024;

// These errors mean that the peer has gone or the socket was cancelled or closed, so there is
// usually nobody left to answer.
bool is_disconnect(const beast::error_code& ec) {
  return ec == bhttp::error::end_of_stream || ec == asio::error::eof ||
         ec == asio::error::connection_reset || ec == asio::error::operation_aborted ||
         ec == asio::error::broken_pipe || ec == asio::error::bad_descriptor ||
         ec == bhttp::error::partial_message;
}

// Dropping line breaks keeps a name or value on its own header line: "a\r\nX: b" goes out as "aX:
// b".
std::string clean_header_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text)
    if (c != '\r' && c != '\n' && c != '\0') out.push_back(c);
  return out;
}

bool iequal(std::string_view a, std::string_view b) {
  return beast::iequals(boost::beast::string_view(a.data(), a.size()), boost::beast::string_view(b.data(), b.size()));
}

bool allows_body(int status) { return status >= 200 && status != 204 && status != 304; }

std::string error_body(int status, std::string_view message) {
  return nlohmann::json{{"error", {{"code", status}, {"message", message}}}}.dump();
}

}  // namespace

Connection::Connection(std::shared_ptr<asio::io_context> io, asio::ip::tcp::socket socket,
                       const Router& router, std::shared_ptr<ServerGate> gate,
                       std::shared_ptr<const ConnectionRules> rules)
    : io_(std::move(io)),
      socket_(std::move(socket)),
      router_(router),
      gate_(std::move(gate)),
      rules_(std::move(rules)),
      linger_timer_(socket_.get_executor()),
      read_timer_(socket_.get_executor()),
      write_timer_(socket_.get_executor()) {}

// The start is held as an atomic nanosecond count, so other threads can read it without going
// through the strand.
std::chrono::steady_clock::time_point Connection::waiting_since() const {
  return std::chrono::steady_clock::time_point(std::chrono::nanoseconds(waiting_since_ns_.load()));
}

Connection::~Connection() {
  beast::error_code ec;
  socket_.close(ec);
}

// Needs a shared_ptr that already owns the object, because shared_from_this is used here; the
// constructor could not do this work.
void Connection::start() {
  beast::error_code ec;
  socket_.set_option(asio::ip::tcp::no_delay(true), ec);
  asio::dispatch(socket_.get_executor(), [self = shared_from_this()] { self->read_header(); });
}

void Connection::close() {
  asio::post(socket_.get_executor(), [self = shared_from_this()] { self->close_now(); });
}

// True means only that the work was scheduled: if the connection closes before the work runs, it
// is dropped. The lock spans both the check and the post, so nothing is posted once the gate has
// been closed under that mutex.
template <class F>
bool Connection::post(F&& work) {
  std::lock_guard lock(gate_->mutex);
  if (gate_->closed) return false;
  asio::post(socket_.get_executor(),
             [self = shared_from_this(), work = std::forward<F>(work)]() mutable {
               if (!self->closed_) work();
             });
  return true;
}

bool Connection::post_response(Response response) {
  return post([this, response = std::move(response)]() mutable {
    // An answer to HEAD still announces the body's length but leaves out its bytes.
    bool has_body = allows_body(response.status) && !head_request_;
    std::string bytes =
        status_and_headers(response.status, response.headers, false, response.body.size());
    if (has_body) bytes += response.body;
    queue(std::move(bytes), true);
  });
}

bool Connection::post_stream_head(int status, Headers headers) {
  // Not marked as the end of the response, so the connection stays with this request until
  // post_stream_end's piece is written.
  return post([this, status, headers = std::move(headers)]() mutable {
    queue(status_and_headers(status, headers, true, 0), false);
  });
}

bool Connection::post_chunk(std::string chunk) {
  return post([this, chunk = std::move(chunk)]() mutable {
    char size[20];
    // The size line is hexadecimal: a chunk of 26 bytes starts with "1a\r\n".
    std::snprintf(size, sizeof size, "%zx\r\n", chunk.size());
    std::string bytes = size;
    bytes += chunk;
    bytes += "\r\n";
    queue(std::move(bytes), false);
  });
}

bool Connection::post_stream_end() {
  // A chunk of size zero ends a chunked body, and its mark lets response_finished run.
  return post([this] { queue("0\r\n\r\n", true); });
}

// Waits for the next request: up to the idle timeout for its first byte, then up to the header
// timeout for the rest of its header.
void Connection::read_header() {
  if (closed_) return;
  // A parser serves a single message, so each request gets a new one; buffer_ is kept, as it may
  // already hold the next request's first bytes.
  parser_.emplace();
  parser_->header_limit(kHeaderLimit);
  // The route's body limit applies once the header names the route; until then the parser must
  // not judge a Content-Length by its own default.
  parser_->body_limit(std::numeric_limits<std::uint64_t>::max());
  origin_.clear();
  close_after_response_ = false;
  // Stored before the flag is raised, so a thread that sees the flag set does not read the start
  // of an earlier wait.
  waiting_since_ns_ = std::chrono::duration_cast<std::chrono::nanoseconds>(
                          std::chrono::steady_clock::now().time_since_epoch())
                          .count();
  waiting_for_request_ = true;
  // Buffered bytes would not make the socket readable, so waiting on it could stall a request that
  // has already arrived.
  if (buffer_.size() > 0) return read_header_now();
  arm_read_deadline(rules_->idle_timeout, false);
  // This waits for input without consuming it, which keeps the silent idle deadline separate from
  // the header deadline that answers 408.
  socket_.async_wait(asio::ip::tcp::socket::wait_read, [self = shared_from_this()](beast::error_code ec) {
    if (self->closed_) return;
    if (ec) return self->close_now();
    self->read_header_now();
  });
}

void Connection::read_header_now() {
  arm_read_deadline(rules_->header_timeout, true);
  bhttp::async_read_header(socket_, buffer_, *parser_,
                           [self = shared_from_this()](beast::error_code ec, std::size_t) {
                             self->on_header(ec);
                           });
}

// With answer_408 false the deadline closes without a word, as for an idle connection; with true
// the peer is told before the close. Arming again replaces the earlier deadline.
void Connection::arm_read_deadline(std::chrono::milliseconds after, bool answer_408) {
  const auto generation = ++read_deadline_generation_;
  read_timer_.expires_after(after);
  read_timer_.async_wait([self = shared_from_this(), generation, answer_408](beast::error_code ec) {
    if (ec || self->closed_ || generation != self->read_deadline_generation_) return;
    if (!answer_408) return self->close_now();
    self->waiting_for_request_ = false;
    // Never lowered again, which is fine because fail_request ends the connection after its
    // answer.
    self->read_abandoned_ = true;  // the cancelled read's handler must not answer too
    beast::error_code ignored;
    self->socket_.cancel(ignored);
    self->fail_request(408, "request not received in time");
  });
}

void Connection::disarm_read_deadline() {
  // Cancelling does not recall a handler that is already queued to run; the new generation makes
  // that one do nothing.
  ++read_deadline_generation_;
  read_timer_.cancel();
}

void Connection::on_header(beast::error_code ec) {
  if (closed_ || read_abandoned_) return;
  disarm_read_deadline();
  waiting_for_request_ = false;
  if (ec) {
    // An end of stream with nothing buffered is a normal close between requests; one that cuts a
    // header short goes on to the 400 below.
    if (is_disconnect(ec) && buffer_.size() == 0) return close_now();
    if (ec == bhttp::error::header_limit) return fail_request(431, "request headers too large");
    if (ec == bhttp::error::body_limit) return fail_request(413, "request body too large");
    return fail_request(400, "malformed HTTP request: " + ec.message());
  }
  auto& message = parser_->get();
  Request request;
  request.method = std::string(message.method_string());
  request.target = std::string(message.target());
  if (request.target.empty() || request.target.front() != '/')
    return fail_request(400, "the request target must be an absolute path");
  auto question = request.target.find('?');
  // "/a?b=1" splits into "/a" and "b=1"; without a question mark substr takes the whole target.
  // Routing uses this raw form, while the decoded path goes to the handler and the 404 text.
  request.raw_path = request.target.substr(0, question);
  if (question != std::string::npos) request.raw_query = request.target.substr(question + 1);
  request.path = percent_decode(request.raw_path);
  request.query = QueryParams::parse(request.raw_query);
  for (const auto& field : message)
    request.headers.add(std::string(field.name_string()), std::string(field.value()));
  beast::error_code endpoint_error;
  auto remote = socket_.remote_endpoint(endpoint_error);
  // The lookup can fail when the peer has already gone; the request then goes on without an
  // address.
  if (!endpoint_error) {
    request.remote_address = remote.address().to_string();
    request.remote_port = remote.port();
  }
  keep_alive_ = message.keep_alive();
  head_request_ = request.method == "HEAD";

  auto content_length = parser_->content_length();
  bool has_body = parser_->chunked() || (content_length && *content_length > 0);
  // Whatever we answer without reading the body leaves it in the stream: close afterwards.
  auto refuse = [&](int status, std::string text) {
    // A refused request that has no body leaves nothing unread, so its connection can still serve
    // the next one.
    close_after_response_ = has_body;
    awaiting_response_ = true;
    Response response = Response::json(status, error_body(status, text));
    queue(status_and_headers(status, response.headers, false, response.body.size()) +
              (head_request_ ? std::string{} : response.body),
          true);
  };

  if (!rules_->hosts.allows_host(request.header("Host")))
    return refuse(421, "unknown host name: this server answers only for the names it is configured with");
  std::string origin = request.header("Origin");
  if (!origin.empty()) {
    if (!rules_->hosts.allows_origin(origin))
      return refuse(403, "cross-origin request refused: this page's origin may not call the backend");
    // Set only after the check, so the 421 and 403 answers carry no CORS headers, while later
    // refusals such as 404 do and the calling page can read them.
    origin_ = origin;
  }

  // Answered before routing, so OPTIONS never reaches a handler. An allowed origin together with
  // Access-Control-Request-Method makes it a preflight; otherwise the answer lists the methods.
  if (request.method == "OPTIONS") {
    close_after_response_ = has_body;
    awaiting_response_ = true;
    Response response{204, {}, {}};
    if (!origin_.empty() && request.headers.has("Access-Control-Request-Method"))
      response = preflight_response(request, origin_);
    else
      response.headers.set("Allow", "GET, HEAD, POST, PUT, PATCH, DELETE, OPTIONS");
    origin_.clear();  // the preflight answer carries its own CORS headers
    queue(status_and_headers(204, response.headers, false, 0), true);
    return;
  }

  Router::Match match = router_.match(request.method, request.raw_path);
  if (!match.handler) {
    if (match.method_mismatch) return refuse(405, "method not allowed for this path");
    return refuse(404, "no such endpoint: " + request.path);
  }
  std::size_t limit = match.options.max_body_bytes;
  // A declared length is refused before "100 Continue" is sent, so a client waiting for that need
  // not start its upload. A chunked body declares no length and is caught by the parser's limit
  // while it is read.
  if (content_length && *content_length > limit)
    return refuse(413, "request body too large (limit " + std::to_string(limit) + " bytes)");
  parser_->body_limit(limit);

  auto expect = request.header("Expect");
  // An interim answer, so it is not marked as the end of the response.
  if (iequal(expect, "100-continue")) queue("HTTP/1.1 100 Continue\r\n\r\n", false);

  // The body arrives in later callbacks, after this function's locals are gone, so the request and
  // its match are kept in members.
  pending_ = std::move(request);
  pending_match_ = std::move(match);
  read_body();
}

// Piece by piece, so that the body deadline counts from the last progress: a large upload on a
// slow link goes through, a body that stops arriving does not hold the connection.
void Connection::read_body() {
  if (parser_->is_done()) return on_body({});
  arm_read_deadline(rules_->body_timeout, true);
  bhttp::async_read_some(socket_, buffer_, *parser_, [self = shared_from_this()](beast::error_code ec, std::size_t) {
    if (self->closed_ || self->read_abandoned_) return;
    if (ec) return self->on_body(ec);
    self->read_body();
  });
}

void Connection::on_body(beast::error_code ec) {
  if (closed_ || read_abandoned_) return;
  disarm_read_deadline();
  if (ec) {
    // The route's limit was passed while reading, as a chunked body can do. The answer is still
    // sent, whereas a peer that left midway gets none.
    if (ec == bhttp::error::body_limit) return fail_request(413, "request body too large");
    if (is_disconnect(ec)) return close_now();
    return fail_request(400, "malformed HTTP request body: " + ec.message());
  }
  pending_.body = std::move(parser_->get().body());
  keep_alive_ = parser_->get().keep_alive();
  pending_.path_params = std::move(pending_match_.params);
  dispatch_request(std::move(pending_), pending_match_);
}

void Connection::dispatch_request(Request request, const Router::Match& match) {
  auto exchange = std::make_shared<Exchange>(shared_from_this(), std::move(request));
  // Held weakly: whoever keeps the exchange decides how long it lives, and the connection does not
  // stop an abandoned one from being destroyed.
  current_ = exchange;
  awaiting_response_ = true;
  try {
    (*match.handler)(exchange);
  } catch (const std::exception& e) {
    exchange->respond(Response::json(500, error_body(500, std::string("internal error: ") + e.what())));
  } catch (...) {
    exchange->respond(Response::json(500, error_body(500, "internal error")));
  }
  // Asked before the reset below, after which this function no longer holds the exchange.
  bool answered = exchange->complete();
  exchange.reset();  // an unanswered exchange nobody kept answers 500 from its destructor
  // An answered request needs no watcher, and without one response_finished can start the next
  // header read directly.
  if (!answered) watch_peer();
}

void Connection::watch_peer() {
  // Only one read may be pending on the socket; watching_ covers this one and the one in drain.
  if (watching_ || closed_ || !awaiting_response_) return;
  if (buffer_.size() > kMaxBufferedAhead) return;
  watching_ = true;
  socket_.async_read_some(buffer_.prepare(16 * 1024),
                          [self = shared_from_this()](beast::error_code ec, std::size_t n) {
                            self->watching_ = false;
                            if (self->closed_) return;
                            if (ec == asio::error::operation_aborted && self->next_wanted_) {
                              // Cancelled because the next request is already buffered.
                              self->next_wanted_ = false;
                              return self->read_header();
                            }
                            if (ec) return self->close_now();
                            // These bytes came after the current request, so they are kept as the
                            // start of the next one.
                            self->buffer_.commit(n);
                            // linger_close may have begun while this read was pending; its drain
                            // call returned at once, so draining starts from here.
                            if (self->lingering_) return self->drain();
                            // The response ended while this read was pending, and what it received
                            // belongs to the next header.
                            if (self->next_wanted_) {
                              self->next_wanted_ = false;
                              self->read_header();
                            } else {
                              self->watch_peer();
                            }
                          });
}

void Connection::fail_request(int status, std::string message) {
  // After a broken or unfinished message there is no telling where the next one would start, so
  // the connection cannot be reused.
  close_after_response_ = true;
  awaiting_response_ = true;
  head_request_ = false;
  Response response = Response::json(status, error_body(status, message));
  queue(status_and_headers(status, response.headers, false, response.body.size()) + response.body,
        true);
}

std::string Connection::status_and_headers(int status, Headers& headers, bool streamed,
                                           std::size_t content_length) {
  // Framing is decided here alone; removing the handler's own values prevents a second or
  // contradicting header.
  headers.remove("Content-Length");
  headers.remove("Transfer-Encoding");
  headers.remove("Connection");
  if (!origin_.empty()) add_cors_headers(headers, origin_);
  // The status line takes three digits, so 42 or 1000 goes out as 500.
  if (status < 100 || status > 999) status = 500;
  std::string out = "HTTP/1.1 " + std::to_string(status) + " " +
                    std::string(bhttp::obsolete_reason(static_cast<bhttp::status>(status))) +
                    "\r\n";
  for (const auto& [name, value] : headers.entries())
    out += clean_header_text(name) + ": " + clean_header_text(value) + "\r\n";
  if (streamed)
    out += "Transfer-Encoding: chunked\r\n";
  else if (allows_body(status))
    out += "Content-Length: " + std::to_string(content_length) + "\r\n";
  // response_finished tests the same two flags, so the connection does what this header announced.
  // close_after_response_ must therefore be set before the headers are built.
  bool keep = keep_alive_ && !close_after_response_;
  out += keep ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
  return out;
}

void Connection::queue(std::string bytes, bool ends_response) {
  if (closed_) return;
  outgoing_.push_back({std::move(bytes), ends_response});
  // One write runs at a time; a piece queued during it waits in outgoing_ until the completion
  // handler calls write_next.
  if (!writing_) write_next();
}

void Connection::write_next() {
  if (closed_ || outgoing_.empty()) {
    writing_ = false;
    return;
  }
  writing_ = true;
  // The buffers below only point into these strings, so in_flight_ must stay untouched until the
  // write completes, while new pieces gather in outgoing_.
  in_flight_ = std::move(outgoing_);
  outgoing_.clear();
  std::vector<asio::const_buffer> buffers;
  buffers.reserve(in_flight_.size());
  for (const auto& piece : in_flight_) buffers.push_back(asio::buffer(piece.bytes));
  // A peer that stops reading would hold the response (and its memory) for ever.
  const auto generation = ++write_generation_;
  write_timer_.expires_after(rules_->write_timeout);
  write_timer_.async_wait([self = shared_from_this(), generation](beast::error_code ec) {
    if (!ec && !self->closed_ && generation == self->write_generation_) self->close_now();
  });
  asio::async_write(socket_, buffers,
                    [self = shared_from_this()](beast::error_code ec, std::size_t) {
                      // Makes a timeout handler that is already queued harmless, so a write that
                      // finished just in time does not close the connection.
                      ++self->write_generation_;
                      self->write_timer_.cancel();
                      if (self->closed_) return;
                      if (ec) return self->close_now();
                      bool ended = false;
                      // One write may carry several pieces, such as a last chunk and the end
                      // marker, so each is checked for the mark.
                      for (const auto& piece : self->in_flight_) ended |= piece.ends_response;
                      self->in_flight_.clear();
                      if (ended) self->response_finished();
                      // Sends what was queued meanwhile, or lowers writing_ so that the next queue
                      // call starts a write itself.
                      self->write_next();
                    });
}

void Connection::response_finished() {
  awaiting_response_ = false;
  current_.reset();
  if (close_after_response_ || !keep_alive_) return linger_close();
  if (!watching_) return read_header();
  // The watcher's read is still pending and a second one may not start beside it, so its handler
  // is told to go on with the next header. With an empty buffer, that read simply waits for the
  // next request's bytes.
  next_wanted_ = true;
  if (buffer_.size() > 0) {
    // A pipelined request is waiting in the buffer: stop watching and parse it. Nothing else
    // is in flight on the socket at this point (this runs when the last write completed).
    beast::error_code ec;
    socket_.cancel(ec);
  }
}

// Closing a socket with unread input makes the kernel send a reset, which can destroy the
// answer we just wrote (a 413 to an upload, say). So: send FIN, discard input until the peer
// closes too, and give up after a few seconds.
void Connection::linger_close() {
  if (closed_ || lingering_) return;
  lingering_ = true;
  beast::error_code ec;
  socket_.shutdown(asio::ip::tcp::socket::shutdown_send, ec);
  linger_timer_.expires_after(std::chrono::seconds(3));
  // The error is ignored because the timer is cancelled from close_now, where a second call
  // returns at once.
  linger_timer_.async_wait([self = shared_from_this()](beast::error_code) { self->close_now(); });
  drain();
}

void Connection::drain() {
  if (closed_ || watching_) return;
  watching_ = true;
  // The callback shares ownership of the buffer, which keeps it alive until the read has finished.
  auto scratch = std::make_shared<std::array<char, 16 * 1024>>();
  socket_.async_read_some(asio::buffer(*scratch),
                          [self = shared_from_this(), scratch](beast::error_code ec, std::size_t) {
                            self->watching_ = false;
                            // The peer's close arrives as an error and ends the loop; until then
                            // the input is thrown away.
                            if (ec) return self->close_now();
                            self->drain();
                          });
}

void Connection::close_now() {
  if (closed_) return;
  // closed_ is for code on the strand, closed_flag_ for other threads calling is_closed.
  closed_ = true;
  closed_flag_ = true;
  waiting_for_request_ = false;
  read_timer_.cancel();
  write_timer_.cancel();
  beast::error_code ec;
  socket_.shutdown(asio::ip::tcp::socket::shutdown_both, ec);
  socket_.close(ec);
  linger_timer_.cancel();
  // in_flight_ is left alone, since the aborted write may refer to its strings until its handler
  // has run.
  outgoing_.clear();
  // The exchange is told only while its response is still owed, and the lock yields nothing if it
  // has already been destroyed.
  if (awaiting_response_) {
    awaiting_response_ = false;
    if (auto exchange = current_.lock()) exchange->connection_lost();
  }
  current_.reset();
}

}  // namespace kelvari::http
