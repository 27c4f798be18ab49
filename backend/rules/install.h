#pragma once
// Puts the rules table in force for every client read, query and write of the Firestore layer
// (through the policy slot it reads per request), whichever module registered first.
#include "module/module_context.h"

namespace kelvari::rules {
void install_document_rules(backend::ModuleContext& context);
}  // namespace kelvari::rules
