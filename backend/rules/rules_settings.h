#pragma once
// Settings that change which rows the rules tables hold.
#include <string>
#include <vector>

namespace kelvari::rules {

struct RulesSettings {
  // KELVARI_TEST_SANDBOX=1: every signed-in caller may use documents under "sandbox/**", so
  // compatibility suites can exercise the engine with any shape of data. Never on by default.
  bool test_sandbox = false;
  // Host names the backend answers to besides the loopback ones (KELVARI_ALLOWED_HOSTS): a
  // profile photo address must point at one of them.
  std::vector<std::string> allowed_hosts;
};

}  // namespace kelvari::rules
