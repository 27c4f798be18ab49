#include "functions/data_folder_admin.h"

#include "functions/local_admin.h"

namespace kelvari::functions {

namespace {

// The wall clock the tools' admins share; it keeps no state.
const SystemClock& tool_clock() {
  static const SystemClock clock;
  return clock;
}

}  // namespace

Result<std::unique_ptr<Admin>> open_data_folder_admin(const std::filesystem::path& dir) {
  std::filesystem::path file = dir / "firestore.sqlite";
  if (!std::filesystem::exists(file)) return std::unique_ptr<Admin>();
  auto store = fs::DocumentStore::open(file);
  if (!store.ok())
    return store.error().with_context("cannot open " + file.string());
  LocalStores stores{std::shared_ptr<fs::DocumentStore>(std::move(store.value())), nullptr, nullptr};
  return std::unique_ptr<Admin>(std::make_unique<LocalAdmin>(std::move(stores), tool_clock()));
}

}  // namespace kelvari::functions
