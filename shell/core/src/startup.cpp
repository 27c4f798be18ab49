#include "kelvari/shell/startup.h"

#include <pthread.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "kelvari/shell/link_policy.h"

namespace kelvari::shell {
namespace {

void print_error(const std::string& text) {
  const std::string line = text + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

void* thread_main(void* arg) {
  (*static_cast<const std::function<void()>*>(arg))();
  return nullptr;
}

}  // namespace

std::optional<std::string> run_on_thread_with_stack(std::size_t stack_bytes,
                                                    const std::function<void()>& fn) {
  // std::thread cannot choose its stack size; pthread can.
  pthread_attr_t attr;
  if (int e = pthread_attr_init(&attr); e != 0) return std::string(std::strerror(e));
  pthread_t thread;
  int e = pthread_attr_setstacksize(&attr, stack_bytes);
  if (e == 0) e = pthread_create(&thread, &attr, thread_main, const_cast<std::function<void()>*>(&fn));
  pthread_attr_destroy(&attr);
  if (e != 0) return std::string(std::strerror(e));
  pthread_join(thread, nullptr);
  return std::nullopt;
}

int run(Platform& platform, const DescriptionFactory& make_description, StartupOptions options) {
  platform.register_link_opener(&is_external_link);
  platform.install_command_handler(&handle_command);
  platform.install_close_handler();

  std::optional<Result<AppDescription>> description;
  const auto thread_error = run_on_thread_with_stack(options.stack_bytes, [&] {
    try {
      description.emplace(make_description());
    } catch (const std::exception& e) {
      description.emplace(Error{e.what()});
    }
  });
  if (thread_error) {
    print_error("unable to create thread with 8MiB stack");
    return kFatalExitStatus;
  }
  if (!description || !description->ok()) {
    print_error("the generated application description failed during creation: " +
                (description ? description->error() : std::string("no description")));
    return kFatalExitStatus;
  }

  if (auto build_error = platform.build(description->value())) {
    print_error("the application could not be built: " + *build_error);
    return kFatalExitStatus;
  }
  return platform.run_event_loop();
}

int run(Platform& platform, const AssetTable& assets) {
  return run(platform, [&assets] { return build_app_description(app_identity(), assets); });
}

}  // namespace kelvari::shell
