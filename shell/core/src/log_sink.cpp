/*
 * Sends debug lines to standard error; the environment is read once, so a later change of
 * KELVARI_DEBUG does not affect an existing sink.
 */
#include "kelvari/shell/log_sink.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace kelvari::shell {

StderrLogSink::StderrLogSink() {
  const char* flag = std::getenv("KELVARI_DEBUG");
  enabled_ = flag != nullptr && *flag != '\0' && std::string_view(flag) != "0";
}

void StderrLogSink::debug(std::string_view line) {
  if (!enabled_) return;
  // Joined first so that the whole line goes out in one write.
  std::string text = "debug: ";
  text.append(line);
  text.push_back('\n');
  std::fwrite(text.data(), 1, text.size(), stderr);
}

}  // namespace kelvari::shell
