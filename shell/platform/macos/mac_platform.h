#pragma once
// The Apple port: NSApplication, one NSWindow with a WKWebView on the app origin served by a
// WKURLSchemeHandler, the bridge as a script message handler with reply, the Dock badge.

#include "app_services.h"

#include "kelvari/shell/commands.h"
#include "kelvari/shell/startup.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace kelvari::macos {

class MacPlatform final : public shell::Platform, public shell::BadgeSink {
 public:
  explicit MacPlatform(platform::AppServices services = {});
  ~MacPlatform() override;

  void register_link_opener(shell::ExternalLinkPredicate is_external) override;
  void install_command_handler(shell::CommandHandler handler) override;
  void install_close_handler() override;
  std::optional<std::string> build(const shell::AppDescription& description) override;
  int run_event_loop() override;

  void set_badge(std::uint32_t count) override;

  struct State;  // holds the Objective-C objects; defined in mac_platform.mm

 private:
  std::unique_ptr<State> state_;
};

}  // namespace kelvari::macos
