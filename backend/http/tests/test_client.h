/*
 * Runs asynchronous Boost.Asio and Beast reads to completion on the calling thread, so a test can
 * be written as straight-line code. request() writes raw text and parses one reply; send() and the
 * separate readers let a test take the same steps one at a time. The readers share one socket and
 * one buffer, where bytes received beyond one response wait for the next reader, so calls must
 * follow the order of the data on the wire. Network failures come back as values such as status 0,
 * false or nullopt.
 */
#pragma once
// A small blocking HTTP/1.1 client for tests: one keep-alive connection to 127.0.0.1:port,
// every operation bounded by a timeout so a broken server fails the test instead of hanging it.
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <array>
#include <cctype>
#include <chrono>
#include <functional>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kelvari::testing {

struct TestResponse {
  int status = 0;  // 0: no (complete) response
  std::map<std::string, std::string> headers;  // lower-case names, last value wins
  std::string body;
  // The lookup is exact, so the name must be given in lower case. A missing header and an empty
  // one both give an empty string; has_header() tells them apart.
  std::string header(const std::string& name) const {
    auto found = headers.find(name);
    return found == headers.end() ? std::string{} : found->second;
  }
  bool has_header(const std::string& name) const { return headers.count(name) != 0; }
};

class TestClient {
 public:
  // `source` picks the local address (any 127.x.y.z works on Linux), so tests can act as
  // several remote machines.
  explicit TestClient(std::uint16_t port, std::chrono::milliseconds timeout = std::chrono::seconds(10),
                      const std::string& source = {})
      : socket_(io_), timeout_(timeout) {
    boost::system::error_code ec;
    if (!source.empty()) {
      socket_.open(boost::asio::ip::tcp::v4(), ec);
      // Must come before connect, which would otherwise choose the local address itself. Port 0
      // leaves the port to the system.
      socket_.bind({boost::asio::ip::make_address(source), 0}, ec);
    }
    socket_.connect({boost::asio::ip::make_address("127.0.0.1"), port}, ec);
    connected_ = !ec;
  }

  bool connected() const { return connected_; }

  TestResponse request(const std::string& method, const std::string& target,
                       const std::string& body = {},
                       const std::vector<std::pair<std::string, std::string>>& headers = {}) {
    // The target is sent exactly as given, without encoding or normalising, so a test can send
    // /../secret.txt.
    std::string raw = method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    for (const auto& [name, value] : headers) raw += name + ": " + value + "\r\n";
    // A POST, PUT or PATCH without a body still states Content-Length: 0; a GET without one omits
    // the header.
    if (!body.empty() || method == "POST" || method == "PUT" || method == "PATCH")
      raw += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    raw += "\r\n" + body;
    if (!send(raw)) return {};
    return read_response(method == "HEAD");
  }

  bool send(const std::string& bytes) {
    boost::system::error_code ec;
    // Loops until all bytes are written or an error occurs. Success means the system took them,
    // not that the server read them.
    boost::asio::write(socket_, boost::asio::buffer(bytes), ec);
    return !ec;
  }

  // Reads one response (complete body, chunked or not).
  TestResponse read_response(bool head = false) {
    namespace http = boost::beast::http;
    http::response_parser<http::string_body> parser;
    parser.body_limit(256 * 1024 * 1024);
    // A HEAD reply may announce Content-Length: 16 with no body after it; without this the parser
    // would wait for those bytes until the timeout.
    parser.skip(head);
    TestResponse out;
    bool done = false;
    http::async_read(socket_, buffer_, parser, [&](boost::beast::error_code ec, std::size_t) {
      done = true;
      if (ec) return;
      out.status = static_cast<int>(parser.get().result_int());
      for (const auto& field : parser.get()) {
        std::string name(field.name_string());
        // The cast to unsigned char is needed because tolower is undefined for negative char
        // values.
        for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        out.headers[name] = std::string(field.value());
      }
      out.body = parser.get().body();
    });
    run_until([&] { return done; });
    return out;
  }

  // Reads the status line and headers of a streamed response, then chunk bodies one by one.
  int read_stream_head() {
    namespace http = boost::beast::http;
    stream_parser_.emplace();
    stream_parser_->body_limit(256 * 1024 * 1024);
    // Stored in a member because the parser keeps only a reference to the callback, which must
    // outlive this method. Returning the full size tells the parser that all bytes were consumed.
    on_chunk_ = [this](std::uint64_t, boost::beast::string_view data,
                       boost::beast::error_code&) -> std::size_t {
      chunks_.emplace_back(data.data(), data.size());
      return data.size();
    };
    stream_parser_->on_chunk_body(on_chunk_);
    bool done = false;
    int status = 0;
    http::async_read_header(socket_, buffer_, *stream_parser_, [&](boost::beast::error_code ec, std::size_t) {
      done = true;
      if (!ec) status = static_cast<int>(stream_parser_->get().result_int());
    });
    run_until([&] { return done; });
    return status;
  }

  // Next chunk's bytes, or nothing when the stream ended or timed out.
  std::optional<std::string> read_chunk() {
    namespace http = boost::beast::http;
    // Needs read_stream_head() first, which creates the parser. Queued pieces are handed out
    // before the socket is read again, and the loop repeats because one read may bring only part
    // of a chunk header.
    while (chunks_.empty() && !stream_parser_->is_done()) {
      bool done = false;
      boost::beast::error_code result;
      http::async_read_some(socket_, buffer_, *stream_parser_, [&](boost::beast::error_code ec, std::size_t) {
        done = true;
        result = ec;
      });
      if (!run_until([&] { return done; }) || result) return std::nullopt;
    }
    if (chunks_.empty()) return std::nullopt;
    std::string chunk = std::move(chunks_.front());
    chunks_.erase(chunks_.begin());
    return chunk;
  }

  bool stream_done() const { return stream_parser_ && stream_parser_->is_done(); }

  // Everything the server sends until it closes the connection (or the timeout).
  std::string read_until_close() {
    // Starts with what earlier reads left in the buffer, which would otherwise be missing from the
    // result.
    std::string all(static_cast<const char*>(buffer_.data().data()), buffer_.size());
    buffer_.consume(buffer_.size());
    bool finished = false;
    std::array<char, 4096> block{};
    // A std::function, so that the completion handler can start the next read by name. It is
    // captured by reference and must live until the last handler has run.
    std::function<void()> next = [&] {
      socket_.async_read_some(boost::asio::buffer(block), [&](boost::system::error_code ec, std::size_t n) {
        all.append(block.data(), n);
        if (ec) finished = true;
        else next();
      });
    };
    next();
    run_until([&] { return finished; });
    return all;
  }

  void close() {
    boost::system::error_code ec;
    socket_.shutdown(boost::asio::ip::tcp::socket::shutdown_both, ec);
    socket_.close(ec);
  }

 private:
  // Runs the context in slices of at most 20 ms until done() holds or the deadline passes.
  // restart() is needed because a context that has run out of work returns at once from later
  // runs. On timeout the pending operation is cancelled and given up to 100 ms, so its handler can
  // run while the caller's captured locals still exist.
  template <class Done>
  bool run_until(Done done) {
    io_.restart();
    auto deadline = std::chrono::steady_clock::now() + timeout_;
    while (!done() && std::chrono::steady_clock::now() < deadline) {
      io_.run_for(std::chrono::milliseconds(20));
      io_.restart();
    }
    if (!done()) {
      boost::system::error_code ec;
      socket_.cancel(ec);
      io_.run_for(std::chrono::milliseconds(100));
      return false;
    }
    return true;
  }

  // Must stay declared before socket_, which is built from it and has to be destroyed first.
  boost::asio::io_context io_;
  boost::asio::ip::tcp::socket socket_;
  boost::beast::flat_buffer buffer_;
  std::optional<boost::beast::http::response_parser<boost::beast::http::empty_body>> stream_parser_;
  std::vector<std::string> chunks_;
  std::function<std::size_t(std::uint64_t, boost::beast::string_view, boost::beast::error_code&)> on_chunk_;
  std::chrono::milliseconds timeout_;
  bool connected_ = false;
};

}  // namespace kelvari::testing
