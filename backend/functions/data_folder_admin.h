#pragma once
// The admin interface over a data folder's document store, for the command-line tools that run
// beside a server (or with none): they open the same SQLite file the server uses.
#include <filesystem>
#include <memory>

#include "core/result.h"
#include "functions/admin.h"

namespace kelvari::functions {

// The admin of `<dir>/firestore.sqlite` on the wall clock: documents only (it opens no other
// store, so account and object calls fail with FAILED_PRECONDITION). nullptr when the folder has
// no database yet (what that means is the caller's to say); an error when the database exists
// but cannot be opened.
Result<std::unique_ptr<Admin>> open_data_folder_admin(const std::filesystem::path& dir);

}  // namespace kelvari::functions
