#include "kelvari/features.h"

namespace kelvari::logic {

void register_features(functions::Runtime& runtime) {
  register_password_reset(runtime);
  register_account_deletion(runtime);
  if (runtime.options().test_setting) register_test_callables(runtime);
}

}  // namespace kelvari::logic
