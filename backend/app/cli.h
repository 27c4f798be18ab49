#pragma once
// The kelvari-backend command line. Exit codes: 0 done, 1 the operation failed, 2 bad usage or
// an unusable data folder.
#include <string>
#include <vector>

namespace kelvari::backend {

int run_cli(const std::vector<std::string>& args);  // args without the program name

}  // namespace kelvari::backend
