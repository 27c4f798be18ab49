#pragma once
// Helpers shared by the query engine's files.

#include "query.h"

namespace kelvari::fs {

// matches() with the normalised order computed once by the caller.
bool matches_in_order(const Query& q, const std::vector<OrderBy>& order, const Document& doc);

}  // namespace kelvari::fs
