#pragma once
// The platform's rules, assembled from one row file per feature. A feature adds its rows in
// its own rows_<feature>.cpp (a function `add_<feature>_rows(RulesTable&, const RulesSettings&)`)
// and one call in catalog.cpp.
#include "rules/rules_settings.h"
#include "rules/rules_table.h"

namespace kelvari::rules {

RulesTable document_rules(const RulesSettings& settings);
RulesTable storage_rules(const RulesSettings& settings);

// Row files (documents).
void add_org_core_rows(RulesTable& table, const RulesSettings& settings);
void add_sandbox_rows(RulesTable& table, const RulesSettings& settings);
// Weekly check-ins and the wallet's celebration flag (rows_wellbeing.cpp).
void add_wellbeing_rows(RulesTable& table, const RulesSettings& settings);
// Row files (storage objects).
void add_storage_upload_rows(RulesTable& table, const RulesSettings& settings);

}  // namespace kelvari::rules
