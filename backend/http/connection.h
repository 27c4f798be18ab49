#pragma once
// One client connection: reads requests one at a time (so pipelined requests are answered in
// order), hands each to its route, and writes what the Exchange sends. Everything below runs on
// the connection's strand; Exchange calls from other threads are posted onto it.
#include <utility>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <array>
#include <atomic>
#include <chrono>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "http/host_allow_list.h"
#include "http/server.h"

namespace kelvari::http {

// Shared between the server and its connections: once closed, nobody posts work any more
// (the io_context may be winding down).
struct ServerGate {
  std::mutex mutex;
  bool closed = false;
};

// What every connection of one server applies (from ServerOptions).
struct ConnectionRules {
  HostAllowList hosts;
  std::chrono::milliseconds idle_timeout, header_timeout, body_timeout, write_timeout;
};

class Connection : public std::enable_shared_from_this<Connection> {
 public:
  Connection(std::shared_ptr<boost::asio::io_context> io, boost::asio::ip::tcp::socket socket,
             const Router& router, std::shared_ptr<ServerGate> gate,
             std::shared_ptr<const ConnectionRules> rules);
  ~Connection();

  void start();
  void close();  // from any thread

  // From any thread: true while the connection waits for (the rest of) a request's header, so
  // the server may close it to make room; `waiting_since` is when that wait began.
  bool waiting_for_request() const { return waiting_for_request_.load(); }
  std::chrono::steady_clock::time_point waiting_since() const;
  bool is_closed() const { return closed_flag_.load(); }

  // Called by Exchange (any thread). Return false if the work could not be scheduled.
  bool post_response(Response response);
  bool post_stream_head(int status, Headers headers);
  bool post_chunk(std::string chunk);
  bool post_stream_end();

 private:
  struct Outgoing {
    std::string bytes;
    bool ends_response = false;
  };

  template <class F>
  bool post(F&& work);

  void read_header();
  void read_header_now();
  void on_header(boost::beast::error_code ec);
  void read_body();
  void on_body(boost::beast::error_code ec);
  void dispatch_request(Request request, const Router::Match& match);
  void watch_peer();
  void fail_request(int status, std::string message);
  void queue(std::string bytes, bool ends_response);
  void write_next();
  void response_finished();
  void close_now();
  void arm_read_deadline(std::chrono::milliseconds after, bool answer_408);
  void disarm_read_deadline();
  void linger_close();
  void drain();
  std::string status_and_headers(int status, Headers& headers, bool streamed,
                                 std::size_t content_length);

  std::shared_ptr<boost::asio::io_context> io_;  // first: outlives the socket
  boost::asio::ip::tcp::socket socket_;
  const Router& router_;
  std::shared_ptr<ServerGate> gate_;
  std::shared_ptr<const ConnectionRules> rules_;

  boost::beast::flat_buffer buffer_;
  std::optional<boost::beast::http::request_parser<boost::beast::http::string_body>> parser_;
  Request pending_;            // the request whose body is being read
  Router::Match pending_match_;

  std::weak_ptr<Exchange> current_;  // the exchange awaiting its response
  bool awaiting_response_ = false;
  bool keep_alive_ = true;
  bool head_request_ = false;
  std::string origin_;  // allowed Origin of the current request ("" = no CORS headers)
  bool watching_ = false;
  bool next_wanted_ = false;
  bool close_after_response_ = false;

  std::deque<Outgoing> outgoing_;
  std::deque<Outgoing> in_flight_;  // what the current write sends (gathered)
  bool writing_ = false;
  bool closed_ = false;
  bool lingering_ = false;
  bool read_abandoned_ = false;  // a read deadline passed and was answered
  boost::asio::steady_timer linger_timer_;
  // One deadline at a time for reading (idle, header, body) and one for the write in flight;
  // a handler that fires for an earlier arming sees another generation and does nothing.
  boost::asio::steady_timer read_timer_;
  std::uint64_t read_deadline_generation_ = 0;
  boost::asio::steady_timer write_timer_;
  std::uint64_t write_generation_ = 0;

  std::atomic<bool> waiting_for_request_{false};
  std::atomic<std::int64_t> waiting_since_ns_{0};
  std::atomic<bool> closed_flag_{false};
};

}  // namespace kelvari::http
