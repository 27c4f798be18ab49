#include "logic/data_folder_admin.h"

#include <filesystem>

#include "store/document_store.h"

namespace kelvari::logic {

fs::Result<std::unique_ptr<DataFolderAdmin>> DataFolderAdmin::open(const std::string& dir) {
  std::filesystem::path file = std::filesystem::path(dir) / "firestore.sqlite";
  if (!std::filesystem::exists(file)) return std::unique_ptr<DataFolderAdmin>();
  auto store = fs::DocumentStore::open(file);
  if (!store.ok())
    return fs::Error{store.error().code, "cannot open " + file.string() + ": " + store.error().message};
  std::shared_ptr<fs::DocumentStore> shared(std::move(store.value()));
  return std::unique_ptr<DataFolderAdmin>(new DataFolderAdmin(std::move(shared)));
}

}  // namespace kelvari::logic
