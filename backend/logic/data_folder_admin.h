#pragma once
// The admin interface over a data folder's document store, for the command-line tools that run
// beside a server (or with none): they open the same SQLite file the server uses.

#include <memory>
#include <string>

#include "core/result.h"
#include "functions/admin.h"
#include "functions/clock.h"

namespace kelvari::logic {

class DataFolderAdmin {
 public:
  // The admin of `<dir>/firestore.sqlite`; nullptr when the folder has no database yet (what
  // that means is the caller's to say); an error when the database exists but cannot be opened.
  static fs::Result<std::unique_ptr<DataFolderAdmin>> open(const std::string& dir);

  functions::Admin& admin() { return admin_; }

  DataFolderAdmin(const DataFolderAdmin&) = delete;
  DataFolderAdmin& operator=(const DataFolderAdmin&) = delete;

 private:
  explicit DataFolderAdmin(std::shared_ptr<fs::DocumentStore> store) : admin_(std::move(store), clock_) {}

  functions::SystemClock clock_;  // before admin_, which keeps a reference to it
  functions::Admin admin_;
};

}  // namespace kelvari::logic
