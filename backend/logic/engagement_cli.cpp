#include "logic/engagement_cli.h"

#include "functions/data_folder_admin.h"
#include "logic/engagement.h"

namespace kelvari::logic {

int run_engagement_command(const std::vector<std::string>& args, const std::string& data_dir, std::ostream& out,
                           std::ostream& err) {
  std::string dir = data_dir;
  bool missing_only = false;
  bool usage = args.empty() || args[0] != "run";
  for (size_t i = 1; i < args.size() && !usage; ++i) {
    if (args[i] == "--data" && i + 1 < args.size()) dir = args[++i];
    else if (args[i] == "--missing-only") missing_only = true;
    else usage = true;
  }
  if (usage) {
    err << "usage: kelvari-backend engagement run [--missing-only] [--data DIR]\n";
    return 2;
  }
  auto opened = functions::open_data_folder_admin(dir);
  if (!opened.ok()) {
    err << opened.error().message() << "\n";
    return 1;
  }
  if (!opened.value()) {
    err << "no database in " << dir << "\n";
    return 1;
  }
  EngagementRun run = run_engagement(*opened.value(), missing_only);
  out << "Engagement: " << run.written << " snapshot(s) written for " << run.members << " active member(s) in "
      << run.organisations << " organisation(s)";
  if (run.failed > 0) out << ", " << run.failed << " failure(s)";
  out << ".\n";
  return run.failed > 0 ? 1 : 0;
}

}  // namespace kelvari::logic
