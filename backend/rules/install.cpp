#include "rules/install.h"

#include "firestore/access_policy.h"
#include "rules/rules_policy.h"

namespace kelvari::rules {

void install_document_rules(backend::ModuleContext& context) {
  auto policy = std::make_shared<RulesAccessPolicy>(RulesSettings{.test_sandbox = context.settings.sandbox, .allowed_hosts = context.settings.allowed_hosts}, context.store);
  if (auto slot = context.services.get<firestore::PolicySlot>()) {
    slot->set(policy);
  } else {
    context.services.put(std::make_shared<firestore::PolicySlot>(policy));
  }
}

}  // namespace kelvari::rules
