#pragma once
// The client pages packed into this executable at build time (target kelvari_packed_assets).

#include "kelvari/shell/asset_table.h"

namespace kelvari::shell {

const AssetTable& packed_assets();

}  // namespace kelvari::shell
