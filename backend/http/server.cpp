/*
 * Listens on one port and runs the accept loop and the connections on a pool of threads that share
 * one io_context. start() binds the listener, queues the first accept and only then launches the
 * threads. A new socket is admitted, if need be in place of the longest-waiting connection, or
 * refused with a 503, and then the next accept is queued. stop() closes the shared gate first,
 * then the listener and the connections, and joins the threads last.
 */
#include "http/server.h"

#include <fcntl.h>
#include <sys/resource.h>

#include <algorithm>

#include "http/connection.h"

namespace kelvari::http {
namespace asio = boost::asio;
using asio::ip::tcp;

namespace {

// Three quarters of the descriptor limit: the rest stays for the stores, served files and
// whatever else the embedding process opens.
std::size_t default_connection_cap() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 4096;
  // With a limit of 1024 this gives 1024 / 4 * 3 = 768; very low limits still get 16.
  return std::max<std::size_t>(16, static_cast<std::size_t>(limit.rlim_cur) / 4 * 3);
}

const std::string& too_many_connections_response() {
  // Static because the asynchronous write in refuse() only refers to these bytes and needs them
  // alive until it ends.
  static const std::string response = [] {
    const std::string body = R"({"error":{"code":503,"message":"too many connections: every connection is busy"}})";
    return "HTTP/1.1 503 Service Unavailable\r\nContent-Type: application/json\r\nRetry-After: 1\r\n"
           "Connection: close\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  }();
  return response;
}

}  // namespace

// Holds the state behind Server. Once the threads run, the acceptor, its retry timer and the
// backoff are used on one strand and need no lock; the connection list is also reached from stop()
// and has its own mutex. Member order matters: the acceptor is built from io, and the timer takes
// the acceptor's executor.
struct Server::Impl {
  Impl(const Router& r, const ServerOptions& options)
      : io(std::make_shared<asio::io_context>(static_cast<int>(options.threads))),
        acceptor(asio::make_strand(*io)),
        router(r),
        gate(std::make_shared<ServerGate>()),
        rules(std::make_shared<ConnectionRules>(ConnectionRules{HostAllowList(options.allowed_hosts),
                                                                options.idle_timeout, options.header_timeout,
                                                                options.body_timeout, options.write_timeout})),
        max_connections(options.max_connections ? options.max_connections : default_connection_cap()),
        accept_retry(acceptor.get_executor()),
        threads_wanted(options.threads == 0 ? 1 : options.threads) {}

  void accept() {
    // The new socket gets a strand of its own, while this handler runs on the acceptor's strand.
    acceptor.async_accept(asio::make_strand(*io), [this](boost::system::error_code ec, tcp::socket socket) {
      if (!acceptor.is_open()) return;
      {
        std::lock_guard lock(gate->mutex);
        if (gate->closed) return;  // stopping: the socket closes as it goes out of scope
      }
      // The failure path queues the next accept itself, after a delay, hence the return.
      if (ec) return accept_later(ec);
      accept_backoff = std::chrono::milliseconds(0);
      // Processes the embedding app starts later must not inherit client sockets.
      ::fcntl(socket.native_handle(), F_SETFD, FD_CLOEXEC);
      if (make_room()) {
        auto connection = std::make_shared<Connection>(io, std::move(socket), router, gate, rules);
        {
          std::lock_guard lock(connections_mutex);
          connections.push_back(connection);
        }
        connection->start();
      } else {
        refuse(std::move(socket));
      }
      accept();
    });
  }

  // Out of descriptors (or another accept failure): free the longest-waiting connection and
  // try again a little later instead of spinning on the failing accept.
  void accept_later(const boost::system::error_code& ec) {
    if (ec == asio::error::operation_aborted) return;
    evict_longest_waiting();
    // The backoff starts from 0, so failures in a row wait 10, 20, 40 and so on up to 640, then
    // 1000 ms; a successful accept resets it.
    accept_backoff = std::clamp(accept_backoff * 2, std::chrono::milliseconds(10), std::chrono::milliseconds(1000));
    accept_retry.expires_after(accept_backoff);
    accept_retry.async_wait([this](boost::system::error_code wait_error) {
      if (!wait_error && acceptor.is_open()) accept();
    });
  }

  // True when the new connection fits: under the cap, or after closing the connection that has
  // waited longest for a request (an idle or half-sent one).
  bool make_room() {
    std::size_t open = 0;
    {
      std::lock_guard lock(connections_mutex);
      // Entries are weak, so those whose connection has ended are swept out here before counting.
      std::erase_if(connections, [](const auto& weak) {
        auto c = weak.lock();
        return !c || c->is_closed();
      });
      open = connections.size();
    }
    return open < max_connections || evict_longest_waiting();
  }

  bool evict_longest_waiting() {
    std::shared_ptr<Connection> oldest;
    {
      std::lock_guard lock(connections_mutex);
      for (const auto& weak : connections) {
        auto c = weak.lock();
        if (!c || c->is_closed() || !c->waiting_for_request()) continue;
        if (!oldest || c->waiting_since() < oldest->waiting_since()) oldest = std::move(c);
      }
      // Unlisted at once, so that it is neither counted nor chosen again while it closes.
      if (oldest) std::erase_if(connections, [&](const auto& weak) { return weak.lock() == oldest; });
    }
    if (!oldest) return false;
    oldest->close();
    return true;
  }

  // Every connection is busy with a request: say so and close.
  void refuse(tcp::socket socket) {
    // The completion handler shares ownership of the socket, which keeps it open until the write
    // finishes.
    auto held = std::make_shared<tcp::socket>(std::move(socket));
    asio::async_write(*held, asio::buffer(too_many_connections_response()),
                      [held](boost::system::error_code, std::size_t) {
                        boost::system::error_code ignored;
                        held->shutdown(tcp::socket::shutdown_both, ignored);
                        held->close(ignored);
                      });
  }

  std::shared_ptr<asio::io_context> io;
  tcp::acceptor acceptor;
  const Router& router;
  std::shared_ptr<ServerGate> gate;
  std::shared_ptr<const ConnectionRules> rules;
  std::size_t max_connections;
  asio::steady_timer accept_retry;
  std::chrono::milliseconds accept_backoff{0};
  unsigned threads_wanted;
  std::vector<std::thread> threads;
  std::mutex connections_mutex;
  std::vector<std::weak_ptr<Connection>> connections;
  std::string host;
  std::uint16_t port = 0;
  bool stopped = false;
};

Result<std::unique_ptr<Server>> Server::start(const Router& router, ServerOptions options) {
  auto impl = std::make_unique<Impl>(router, options);
  impl->host = options.host;
  boost::system::error_code ec;
  tcp::endpoint endpoint;
  // A literal address is used directly; anything else is resolved as a name, and only the first
  // result is tried.
  auto address = asio::ip::make_address(options.host, ec);
  if (!ec) {
    endpoint = tcp::endpoint(address, options.port);
  } else {
    tcp::resolver resolver(*impl->io);
    auto results = resolver.resolve(options.host, std::to_string(options.port), ec);
    if (ec || results.empty())
      return Status{StatusCode::unavailable, "cannot resolve host \"" + options.host + "\": " + ec.message()};
    endpoint = results.begin()->endpoint();
  }
  // Captures ec by reference, so the message shows the error of the step that just failed.
  auto fail = [&](std::string_view what) {
    return Status{StatusCode::unavailable, "cannot listen on " + options.host + ":" +
                                      std::to_string(options.port) + " (" + std::string(what) +
                                      "): " + ec.message()};
  };
  impl->acceptor.open(endpoint.protocol(), ec);
  if (ec) return fail("open");
  // Nor the listening socket (it would keep the port open after we quit).
  ::fcntl(impl->acceptor.native_handle(), F_SETFD, FD_CLOEXEC);
  // An error here is overwritten by bind and so does not stop the start.
  impl->acceptor.set_option(asio::socket_base::reuse_address(true), ec);
  impl->acceptor.bind(endpoint, ec);
  if (ec) return fail("bind");
  impl->acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) return fail("listen");
  // With port 0 the system picks one, so the real number is read back from the socket.
  impl->port = impl->acceptor.local_endpoint(ec).port();
  // Must come before the threads: run() returns at once when an io_context has no work.
  impl->accept();
  for (unsigned i = 0; i < impl->threads_wanted; ++i)
    impl->threads.emplace_back([io = impl->io] { io->run(); });
  return std::unique_ptr<Server>(new Server(std::move(impl)));
}

Server::Server(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

Server::~Server() { stop(); }

std::uint16_t Server::port() const { return impl_->port; }
const std::string& Server::host() const { return impl_->host; }

// A second call returns at once, as when the destructor follows an explicit stop. Call it from
// outside the server's threads, since a handler would be joining its own thread.
void Server::stop() {
  if (!impl_ || impl_->stopped) return;
  impl_->stopped = true;
  {
    std::lock_guard lock(impl_->gate->mutex);
    impl_->gate->closed = true;  // from now on exchanges cannot schedule work
  }
  // An acceptor must not be used from two threads at once, so it is closed on its own strand. The
  // raw pointer stays valid because the threads are joined below before impl_ can go.
  asio::post(impl_->acceptor.get_executor(), [impl = impl_.get()] {
    boost::system::error_code ec;
    impl->acceptor.close(ec);
    // A pending retry would otherwise hold up run() for as much as a second.
    impl->accept_retry.cancel();
  });
  {
    std::lock_guard lock(impl_->connections_mutex);
    for (auto& weak : impl_->connections)
      if (auto connection = weak.lock()) connection->close();
    impl_->connections.clear();
  }
  // Every socket is closed, so run() returns once the aborted operations have completed.
  for (auto& thread : impl_->threads)
    if (thread.joinable()) thread.join();
  impl_->threads.clear();
}

}  // namespace kelvari::http
