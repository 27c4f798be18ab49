#pragma once
// Line-oriented, thread-safe log to stderr: "2026-12-20T22:40:01Z info auth: text".
// Never pass secrets (passwords, tokens, keys) to it.
#include <mutex>
#include <string>
#include <string_view>

namespace kelvari::backend {

class Logger {
 public:
  enum class Level { debug, info, warn, error };
  explicit Logger(Level threshold = Level::info) : threshold_(threshold) {}

  void log(Level level, std::string_view component, std::string_view text);
  void debug(std::string_view component, std::string_view text) { log(Level::debug, component, text); }
  void info(std::string_view component, std::string_view text) { log(Level::info, component, text); }
  void warn(std::string_view component, std::string_view text) { log(Level::warn, component, text); }
  void error(std::string_view component, std::string_view text) { log(Level::error, component, text); }
  void set_threshold(Level level);

 private:
  std::mutex mutex_;
  Level threshold_;
};

}  // namespace kelvari::backend
