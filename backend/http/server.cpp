#include "http/server.h"

#include <fcntl.h>

#include "http/connection.h"

namespace kelvari::http {
namespace asio = boost::asio;
using asio::ip::tcp;

struct Server::Impl {
  Impl(const Router& r, unsigned thread_count)
      : io(std::make_shared<asio::io_context>(static_cast<int>(thread_count))),
        acceptor(asio::make_strand(*io)),
        router(r),
        gate(std::make_shared<ServerGate>()),
        threads_wanted(thread_count == 0 ? 1 : thread_count) {}

  void accept() {
    acceptor.async_accept(asio::make_strand(*io), [this](boost::system::error_code ec, tcp::socket socket) {
      if (!acceptor.is_open()) return;
      {
        std::lock_guard lock(gate->mutex);
        if (gate->closed) return;  // stopping: the socket closes as it goes out of scope
      }
      if (!ec) {
        // Processes the embedding app starts later must not inherit client sockets.
        ::fcntl(socket.native_handle(), F_SETFD, FD_CLOEXEC);
        auto connection = std::make_shared<Connection>(io, std::move(socket), router, gate);
        {
          std::lock_guard lock(connections_mutex);
          std::erase_if(connections, [](const auto& weak) { return weak.expired(); });
          connections.push_back(connection);
        }
        connection->start();
      }
      accept();
    });
  }

  std::shared_ptr<asio::io_context> io;
  tcp::acceptor acceptor;
  const Router& router;
  std::shared_ptr<ServerGate> gate;
  unsigned threads_wanted;
  std::vector<std::thread> threads;
  std::mutex connections_mutex;
  std::vector<std::weak_ptr<Connection>> connections;
  std::string host;
  std::uint16_t port = 0;
  bool stopped = false;
};

backend::Result<std::unique_ptr<Server>> Server::start(const Router& router, ServerOptions options) {
  auto impl = std::make_unique<Impl>(router, options.threads);
  impl->host = options.host;
  boost::system::error_code ec;
  tcp::endpoint endpoint;
  auto address = asio::ip::make_address(options.host, ec);
  if (!ec) {
    endpoint = tcp::endpoint(address, options.port);
  } else {
    tcp::resolver resolver(*impl->io);
    auto results = resolver.resolve(options.host, std::to_string(options.port), ec);
    if (ec || results.empty())
      return backend::Error{"bind", "cannot resolve host \"" + options.host + "\": " + ec.message()};
    endpoint = results.begin()->endpoint();
  }
  auto fail = [&](std::string_view what) {
    return backend::Error{"bind", "cannot listen on " + options.host + ":" +
                                      std::to_string(options.port) + " (" + std::string(what) +
                                      "): " + ec.message()};
  };
  impl->acceptor.open(endpoint.protocol(), ec);
  if (ec) return fail("open");
  // Nor the listening socket (it would keep the port open after we quit).
  ::fcntl(impl->acceptor.native_handle(), F_SETFD, FD_CLOEXEC);
  impl->acceptor.set_option(asio::socket_base::reuse_address(true), ec);
  impl->acceptor.bind(endpoint, ec);
  if (ec) return fail("bind");
  impl->acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) return fail("listen");
  impl->port = impl->acceptor.local_endpoint(ec).port();
  impl->accept();
  for (unsigned i = 0; i < impl->threads_wanted; ++i)
    impl->threads.emplace_back([io = impl->io] { io->run(); });
  return std::unique_ptr<Server>(new Server(std::move(impl)));
}

Server::Server(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

Server::~Server() { stop(); }

std::uint16_t Server::port() const { return impl_->port; }
const std::string& Server::host() const { return impl_->host; }

void Server::stop() {
  if (!impl_ || impl_->stopped) return;
  impl_->stopped = true;
  {
    std::lock_guard lock(impl_->gate->mutex);
    impl_->gate->closed = true;  // from now on exchanges cannot schedule work
  }
  asio::post(impl_->acceptor.get_executor(), [impl = impl_.get()] {
    boost::system::error_code ec;
    impl->acceptor.close(ec);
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
