#pragma once
// `kelvari-backend engagement run [--missing-only] [--data DIR]`: computes the engagement
// snapshots of a data folder now, as the nightly job would (with --missing-only, only for
// members who have none yet). `args` are the words after "engagement". Returns the process
// exit status (2 for a usage error).
#include <ostream>
#include <string>
#include <vector>

namespace kelvari::logic {

int run_engagement_command(const std::vector<std::string>& args, const std::string& data_dir, std::ostream& out,
                           std::ostream& err);

}  // namespace kelvari::logic
