/*
 * Builds the application description from an identity and the assets, leaving window and
 * permissions at their defaults and refusing a version such as "v1.0.0" that parse_semver rejects.
 */
#include "kelvari/shell/app_description.h"

#include <string>

namespace kelvari::shell {

Result<AppDescription> build_app_description(const AppIdentity& identity, const AssetTable& assets) {
  std::optional<SemVer> version = parse_semver(identity.version);
  if (!version)
    return Error{"version `" + std::string(identity.version) + "` is not a semantic version"};
  return AppDescription{identity, std::move(*version), WindowDescription{}, Permissions{}, assets};
}

}  // namespace kelvari::shell
