#include "page_commands.h"

#include <nlohmann/json.hpp>

namespace kelvari::platform {
namespace {

void open_url(const PageCommandContext& context, const std::string& args_json, const PageReply& reply) {
  const auto args = nlohmann::json::parse(args_json, nullptr, false);
  if (!args.is_object() || !args.contains("url") || !args["url"].is_string()) {
    reply.reject("invalid args `url` for command `open_url`: expected a string");
    return;
  }
  const std::string url = args["url"].get<std::string>();
  if (!context.is_external || !context.is_external(url) || !context.open) {
    reply.reject("open_url refused: only http, https, mailto and tel addresses are opened");
    return;
  }
  context.open(url, [reply](const std::string& error) {
    if (error.empty()) {
      reply.resolve("null");
    } else {
      reply.reject(error);
    }
  });
}

}  // namespace

void route_page_command(const PageCommandContext& context, const std::string& command,
                        const std::string& args_json, const PageReply& reply) {
  const std::string not_found = "command `" + command + "` not found";
  if (command == "app_version") {
    if (context.description == nullptr || !context.description->permissions.version_readable) {
      reply.reject("the application version is not readable");
      return;
    }
    reply.resolve(nlohmann::json(std::string(shell::app_version())).dump());
    return;
  }
  if (command == "open_url") {
    open_url(context, args_json, reply);
    return;
  }
  if (command == "bench_first_paint" && context.benchmark_mode && context.first_paint) {
    reply.resolve("null");
    context.first_paint(args_json);
    return;
  }
  if (!context.handler || context.badge == nullptr) {
    reply.reject(not_found);
    return;
  }
  const shell::CommandReply answer = context.handler(command, args_json, *context.badge);
  switch (answer.kind) {
    case shell::CommandReply::Kind::Ok: reply.resolve(answer.payload); break;
    case shell::CommandReply::Kind::Error: reply.reject(answer.payload); break;
    case shell::CommandReply::Kind::NotHandled: reply.reject(not_found); break;
  }
}

}  // namespace kelvari::platform
