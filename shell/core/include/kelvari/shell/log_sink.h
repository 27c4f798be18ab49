#pragma once
// Where the shell core writes its diagnostics; the platform port decides where they go.

#include <string_view>

namespace kelvari::shell {

class LogSink {
 public:
  virtual ~LogSink() = default;
  virtual void debug(std::string_view line) = 0;
};

class NullLogSink final : public LogSink {
 public:
  void debug(std::string_view) override {}
};

// Writes "debug: <line>" to standard error when KELVARI_DEBUG is set to a non-empty value
// other than "0" at construction.
class StderrLogSink final : public LogSink {
 public:
  StderrLogSink();
  void debug(std::string_view line) override;

 private:
  bool enabled_;
};

}  // namespace kelvari::shell
