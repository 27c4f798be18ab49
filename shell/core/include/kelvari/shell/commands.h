#pragma once
// Native commands the pages call through the bridge, and the two platform queries the
// bridge also carries (version, open an address). Pure functions shared by every port.

#include <cstdint>
#include <string>
#include <string_view>

namespace kelvari::shell {

// Implemented by the platform: shows count on the launcher/Dock icon, 0 clears it.
// Called on the main thread only.
class BadgeSink {
 public:
  virtual ~BadgeSink() = default;
  virtual void set_badge(std::uint32_t count) = 0;
};

struct CommandReply {
  enum class Kind { NotHandled, Ok, Error };
  Kind kind = Kind::NotHandled;
  std::string payload;  // Ok: result as JSON text ("null" for no value); Error: the error text

  static CommandReply not_handled() { return {Kind::NotHandled, {}}; }
  static CommandReply ok(std::string result_json = "null") { return {Kind::Ok, std::move(result_json)}; }
  static CommandReply error(std::string text) { return {Kind::Error, std::move(text)}; }
};

// Handles exactly "set_badge_count" with args {"count": <u32>}. Invalid arguments answer
// Error("invalid args `count` for command `set_badge_count`: <reason>") and leave the badge.
// Every other name answers NotHandled (the port then replies with its command-not-found error).
CommandReply handle_command(std::string_view name, std::string_view args_json, BadgeSink& badge);

// The version query: the application's version ("0.2.5").
std::string_view app_version();

// The open-address request: whether the port may hand url to the system opener.
bool may_open_address(std::string_view url);

}  // namespace kelvari::shell
