#pragma once
// The start sequence, independent of the window toolkit. Each port implements Platform.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "kelvari/shell/app_description.h"
#include "kelvari/shell/asset_table.h"
#include "kelvari/shell/commands.h"
#include "kelvari/shell/result.h"

namespace kelvari::shell {

using ExternalLinkPredicate = std::function<bool(std::string_view url)>;
using CommandHandler =
    std::function<CommandReply(std::string_view name, std::string_view args_json, BadgeSink& badge)>;

class Platform {
 public:
  virtual ~Platform() = default;
  // Step 2: links the policy accepts go to the system opener.
  virtual void register_link_opener(ExternalLinkPredicate is_external) = 0;
  // Step 3: every page command that is not a platform command goes to handler.
  virtual void install_command_handler(CommandHandler handler) = 0;
  // Step 4: a close request hides the window instead of destroying it.
  virtual void install_close_handler() = 0;
  // Step 6: build the application; an error text on failure.
  virtual std::optional<std::string> build(const AppDescription& description) = 0;
  // Step 7: run until the user quits (reopen brings `main` back); the process exit status.
  virtual int run_event_loop() = 0;
};

inline constexpr std::size_t kStartupStackBytes = std::size_t{8} << 20;
inline constexpr int kFatalExitStatus = 101;

using DescriptionFactory = std::function<Result<AppDescription>()>;

struct StartupOptions {
  std::size_t stack_bytes = kStartupStackBytes;
};

// Runs fn on a new thread with the given stack size and waits for it.
// Error text when the thread cannot be created.
std::optional<std::string> run_on_thread_with_stack(std::size_t stack_bytes,
                                                    const std::function<void()>& fn);

// The whole start sequence. Returns the process exit status: the event loop's, or
// kFatalExitStatus after writing the fatal message on standard error:
//   "unable to create thread with 8MiB stack",
//   "the generated application description failed during creation: <why>",
//   "the application could not be built: <error>".
int run(Platform& platform, const DescriptionFactory& make_description, StartupOptions options = {});

// The usual entry: the description of this build's identity over assets.
int run(Platform& platform, const AssetTable& assets);

}  // namespace kelvari::shell
