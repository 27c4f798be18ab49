#pragma once
// What a page call through the bridge does, the same on every port: the platform's own
// commands (version query, opening an address, the benchmark's first-paint report), then
// the shell's command handler, else "not found".

#include "kelvari/shell/app_description.h"
#include "kelvari/shell/commands.h"
#include "kelvari/shell/startup.h"

#include <functional>
#include <string>

namespace kelvari::platform {

struct PageReply {
  std::function<void(const std::string& result_json)> resolve;
  std::function<void(const std::string& error_text)> reject;
};

struct PageCommandContext {
  const shell::AppDescription* description = nullptr;
  shell::ExternalLinkPredicate is_external;
  shell::CommandHandler handler;
  shell::BadgeSink* badge = nullptr;
  bool benchmark_mode = false;
  // Hands an allowed address to the system; calls done with an empty text on success.
  std::function<void(const std::string& url, std::function<void(const std::string& error)> done)> open;
  // Benchmark mode: the page painted its first frame; its own timings as a JSON record.
  std::function<void(const std::string& page_timings_json)> first_paint;
};

void route_page_command(const PageCommandContext& context, const std::string& command,
                        const std::string& args_json, const PageReply& reply);

}  // namespace kelvari::platform
