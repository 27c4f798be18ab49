#pragma once
// The platform's server logic, one file per feature; each registers its callables, triggers and
// timers on the runtime here.
#include "functions/runtime.h"

namespace kelvari::logic {

class ResetRequestLimiter;
// `limiter`: the one every password-reset entry point counts with.
void register_password_reset(functions::Runtime& runtime, std::shared_ptr<ResetRequestLimiter> limiter);
void register_account_deletion(functions::Runtime& runtime);
// Only under the test setting: callables the compatibility suite uses to check the protocol.
void register_test_callables(functions::Runtime& runtime);

// All of the above, as the server assembly calls it.
void register_features(functions::Runtime& runtime);

}  // namespace kelvari::logic
