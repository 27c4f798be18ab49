#pragma once
// Puts the rules table in force for every client read, query and write of the Firestore layer:
// publishes it in the policy slot the document service reads per request. The assembly calls
// it before registering the document service, which refuses to start without a policy.
#include "module/module_context.h"

namespace kelvari::rules {
void install_document_rules(backend::ModuleContext& context);
}  // namespace kelvari::rules
