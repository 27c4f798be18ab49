#pragma once
// Settings that change which rows the rules tables hold.
namespace kelvari::rules {

struct RulesSettings {
  // KELVARI_TEST_SANDBOX=1: every signed-in caller may use documents under "sandbox/**", so
  // compatibility suites can exercise the engine with any shape of data. Never on by default.
  bool test_sandbox = false;
};

}  // namespace kelvari::rules
