#pragma once
// Line-oriented, thread-safe log to stderr: "2026-12-20T22:40:01Z info auth: text".
// Header-only so every module can log without linking the assembly.
// Never pass secrets (passwords, tokens, keys) to it.
#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>

#include "core/timestamp.h"

namespace kelvari::backend {

class Logger {
 public:
  enum class Level { debug, info, warn, error };
  explicit Logger(Level threshold = Level::info) : threshold_(threshold) {}

  void log(Level level, std::string_view component, std::string_view text) {
    std::lock_guard lock(mutex_);
    if (level < threshold_) return;
    static constexpr const char* names[] = {"debug", "info", "warn", "error"};
    const std::string stamp = fs::format_rfc3339(fs::now_timestamp(), fs::Rfc3339Fraction::none);
    std::fprintf(stderr, "%s %s %.*s: %.*s\n", stamp.c_str(), names[static_cast<int>(level)],
                 static_cast<int>(component.size()), component.data(), static_cast<int>(text.size()),
                 text.data());
    std::fflush(stderr);
  }
  void debug(std::string_view component, std::string_view text) { log(Level::debug, component, text); }
  void info(std::string_view component, std::string_view text) { log(Level::info, component, text); }
  void warn(std::string_view component, std::string_view text) { log(Level::warn, component, text); }
  void error(std::string_view component, std::string_view text) { log(Level::error, component, text); }
  void set_threshold(Level level) {
    std::lock_guard lock(mutex_);
    threshold_ = level;
  }

 private:
  std::mutex mutex_;
  Level threshold_;
};

}  // namespace kelvari::backend
