#include "embedded_backend_service.h"

#include "app/embedded_backend.h"

#include <cstdio>
#include <memory>

namespace kelvari::platform {
namespace {

struct Holder {
  std::unique_ptr<backend::Backend> backend;
};

}  // namespace

AppServices embedded_backend_services() {
  auto holder = std::make_shared<Holder>();
  AppServices services;
  services.start = [holder](const std::filesystem::path& data_dir) -> std::optional<std::string> {
    backend::BackendOptions options;
    options.data_dir = data_dir;
    options.host = "127.0.0.1";
    options.port = 0;
    options.seed_if_empty = true;
    auto started = backend::Backend::start(std::move(options));
    if (!started) {
      return "the local backend did not start (" + started.error().code + "): " + started.error().message;
    }
    holder->backend = std::move(*started);
    const std::string message = holder->backend->start_message();
    std::fwrite(message.data(), 1, message.size(), stdout);
    if (!message.empty() && message.back() != '\n') std::fputc('\n', stdout);
    std::fflush(stdout);
    return std::nullopt;
  };
  services.stop = [holder] {
    if (holder->backend) holder->backend->stop();
    holder->backend.reset();
  };
  services.answer_path = [holder](std::string_view path) -> std::optional<OriginAnswer> {
    if (path != "/backend.json" || !holder->backend) return std::nullopt;
    const std::string json = holder->backend->discovery_json();
    return OriginAnswer{std::vector<std::uint8_t>(json.begin(), json.end()), "application/json"};
  };
  return services;
}

}  // namespace kelvari::platform
