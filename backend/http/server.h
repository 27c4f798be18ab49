#pragma once
// The backend's HTTP/1.1 server: one io_context, a small thread pool, one loopback port that
// every product (auth, firestore, functions, storage, hosting) shares.
//
// Usage:
//   http::Router router;
//   router.add("POST", "/identitytoolkit.googleapis.com/v1/**", handler);
//   auto server = http::Server::start(router, {.host = "127.0.0.1", .port = 0});
//   server->port();   // the bound port
//   server->stop();
//
// Handlers run on one of the server's threads. They receive a shared Exchange and either answer
// at once, or keep it and answer later from any thread (long polling), or start a streamed
// (chunked) response and write chunks from any thread until they end it or the peer goes away.
// CORS (preflights and response headers) is handled here for every route, so handlers never
// deal with it.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "core/result.h"

namespace kelvari::http {

// Header names compare case-insensitively; a name may carry several values.
class Headers {
 public:
  void add(std::string name, std::string value);
  void set(std::string name, std::string value);  // replaces every value of that name
  void remove(std::string_view name);
  bool has(std::string_view name) const;
  std::optional<std::string> get(std::string_view name) const;  // first value
  std::string value_or(std::string_view name, std::string fallback = {}) const;
  std::vector<std::string> all(std::string_view name) const;
  const std::vector<std::pair<std::string, std::string>>& entries() const { return entries_; }

 private:
  std::vector<std::pair<std::string, std::string>> entries_;
};

// Parsed, multi-valued form fields: a query string or an application/x-www-form-urlencoded
// body ("+" is a space, %XX decoded).
class QueryParams {
 public:
  // Lenient, as browsers' query strings need: a malformed escape stays as it is, invalid UTF-8
  // becomes U+FFFD.
  static QueryParams parse(std::string_view query);
  // Strict, for bodies a program wrote (the WebChannel's forward channel): a malformed escape
  // is an invalid_argument error, and the decoded bytes are kept as sent.
  static Result<QueryParams> parse_strict(std::string_view form);
  void add(std::string name, std::string value);
  bool has(std::string_view name) const;
  std::optional<std::string> get(std::string_view name) const;  // first value
  std::vector<std::string> all(std::string_view name) const;
  const std::vector<std::pair<std::string, std::string>>& entries() const { return entries_; }

 private:
  std::vector<std::pair<std::string, std::string>> entries_;
};

struct Request {
  std::string method;       // "GET", "POST", ... as sent
  std::string target;       // raw request target, e.g. "/v0/b/x/o/a%2Fb?alt=media"
  std::string raw_path;     // target without the query, still percent-encoded
  std::string path;         // raw_path percent-decoded as UTF-8 (invalid bytes → U+FFFD)
  std::string raw_query;    // text after "?", undecoded ("" if none)
  QueryParams query;
  Headers headers;
  std::string body;         // raw bytes, at most the route's max_body_bytes
  std::string remote_address;
  std::uint16_t remote_port = 0;
  // Captures of "{name}" segments of the matched route pattern (decoded segments).
  std::map<std::string, std::string, std::less<>> path_params;

  std::string header(std::string_view name) const { return headers.value_or(name); }
  std::string path_param(std::string_view name) const;
};

struct Response {
  int status = 200;
  Headers headers;
  std::string body;

  // Convenience constructors; each sets Content-Type.
  static Response json(int status, std::string body);
  static Response text(int status, std::string body);  // text/plain; charset=utf-8
};

class Connection;  // internal: one client connection

// One request and its (single) response. Shared: keep it to answer later. Every member
// function is thread-safe. If the last reference is dropped without a response, the client
// gets a 500 so that the connection never hangs.
class Exchange : public std::enable_shared_from_this<Exchange> {
 public:
  Exchange(std::shared_ptr<Connection> connection, Request request);
  ~Exchange();
  Exchange(const Exchange&) = delete;
  Exchange& operator=(const Exchange&) = delete;

  const Request& request() const { return request_; }

  // Sends the whole response. Returns false if a response was already started or the peer is
  // gone. Content-Length, Connection and CORS headers are added here.
  bool respond(Response response);
  bool respond(int status, std::string body, std::string content_type = "application/json");

  // Sends the status line and headers at once (Transfer-Encoding: chunked); then write()
  // sends each chunk immediately. Returns false once the peer is gone or after end().
  bool start_stream(int status, Headers headers = {});
  bool write(std::string chunk);
  void end();  // terminating chunk; the connection then serves its next request

  // Called once, from a server thread, if the connection goes away (peer disconnected, server
  // stopping) before the response was complete. Called at once if that already happened.
  void on_close(std::function<void()> callback);

  bool is_open() const;    // false once the peer is gone
  bool responded() const;  // a response was sent or started

 private:
  friend class Connection;
  void connection_lost();
  bool complete() const;

  std::shared_ptr<Connection> connection_;
  Request request_;
  mutable std::mutex mutex_;  // guards the state below
  enum class Phase { none, streaming, complete } phase_ = Phase::none;
  bool lost_ = false;
  std::vector<std::function<void()>> close_callbacks_;
};

using Handler = std::function<void(const std::shared_ptr<Exchange>&)>;

struct RouteOptions {
  // Largest request body accepted; beyond it the client gets 413 and the handler never runs.
  std::size_t max_body_bytes = 4 * 1024 * 1024;
};

// Routes by method and path. A pattern is matched segment by segment against the raw path,
// each segment percent-decoded on its own (so an encoded "/" stays inside its segment): a
// literal segment matches itself, "{name}" matches one non-empty segment and captures it
// (decoded), a final "**" matches the rest (zero or more segments), a final "{name=**}" does
// the same and captures the rest. Method "*" matches any method. The first route registered
// that matches wins, so register specific routes before general ones. A path matched only by
// routes of other methods answers 405; an unmatched path goes to the fallback (static hosting)
// or answers 404.
class Router {
 public:
  void add(std::string method, std::string pattern, Handler handler, RouteOptions options = {});
  // Any path starting with `prefix` (on the raw, undecoded path: handlers that need exact
  // bytes of a path, e.g. "/v0/b/bucket/o/a%2Fb", parse request.raw_path themselves).
  void add_prefix(std::string method, std::string prefix, Handler handler,
                  RouteOptions options = {});
  void set_fallback(Handler handler, RouteOptions options = {});

  struct Match {
    const Handler* handler = nullptr;
    RouteOptions options;
    std::map<std::string, std::string, std::less<>> params;
    bool method_mismatch = false;  // path known, method not
  };
  Match match(std::string_view method, std::string_view raw_path) const;

 private:
  struct Route {
    std::string method;
    bool is_prefix = false;
    std::string prefix;
    std::vector<std::string> segments;
    Handler handler;
    RouteOptions options;
  };
  std::vector<Route> routes_;
  std::optional<Route> fallback_;
};

struct ServerOptions {
  std::string host = "127.0.0.1";
  std::uint16_t port = 0;  // 0 = ephemeral
  unsigned threads = 4;
  // Requests must name a loopback host (127.0.0.1, localhost, [::1]) or one of these in their
  // Host header, and pages calling from a browser must have one of them as origin (or be the
  // app origin "kelvari://app"): see http/host_allow_list.h.
  std::vector<std::string> allowed_hosts;
  // A connection waiting for its next request is closed after `idle_timeout`; once a request's
  // first byte is in, its header must be complete within `header_timeout`, and its body may
  // pause at most `body_timeout` between two pieces (else 408). A response write that makes no progress for `write_timeout`
  // (the peer stopped reading) closes the connection. Responses being prepared or streamed
  // have no other time limit.
  std::chrono::milliseconds idle_timeout{std::chrono::seconds(60)};
  std::chrono::milliseconds header_timeout{std::chrono::seconds(10)};
  std::chrono::milliseconds body_timeout{std::chrono::seconds(30)};
  std::chrono::milliseconds write_timeout{std::chrono::seconds(60)};
  // Open connections at most; 0 = three quarters of the process's descriptor limit. At the cap
  // a new connection replaces the one that has waited longest for a request; when every
  // connection is busy, it gets 503 "too many connections".
  std::size_t max_connections = 0;
};

class Server {
 public:
  // Binds and starts serving. The router must outlive the server.
  static Result<std::unique_ptr<Server>> start(const Router& router,
                                                        ServerOptions options);
  ~Server();  // stop()
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  std::uint16_t port() const;
  const std::string& host() const;
  // Closes the listener and every connection (on_close callbacks fire), joins the threads.
  void stop();

  struct Impl;

 private:
  explicit Server(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// Percent-decodes as UTF-8; invalid escapes are kept literally, invalid UTF-8 becomes U+FFFD.
std::string percent_decode(std::string_view text, bool plus_is_space = false);
// Percent-decodes one form component ('+' is a space); a malformed escape is an error.
Result<std::string> form_decode_strict(std::string_view text);

}  // namespace kelvari::http
