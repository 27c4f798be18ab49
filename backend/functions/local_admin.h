#pragma once
// The admin interface on this machine's stores: documents in the document store, accounts in
// the account store, uploaded files in the object store. The functions runtime builds one for
// the server; command-line tools open one on a data folder (functions/data_folder_admin.h).
#include <memory>

#include "auth/account_store.h"
#include "functions/admin.h"
#include "functions/clock.h"
#include "storage/object_store.h"
#include "store/document_store.h"

namespace kelvari::functions {

struct LocalStores {
  std::shared_ptr<fs::DocumentStore> documents;
  // Either may be null where a tool opens only the documents: their calls then fail with
  // FAILED_PRECONDITION.
  std::shared_ptr<auth::AccountStore> accounts;
  std::shared_ptr<storage::ObjectStore> objects;
};

class LocalAdmin final : public Admin {
 public:
  // `clock` must outlive the admin.
  LocalAdmin(LocalStores stores, const Clock& clock) : stores_(std::move(stores)), clock_(clock) {}

  Result<std::optional<fs::Document>> get(std::string_view path) override;
  Result<std::vector<fs::Document>> query(const fs::Query& query) override;
  Result<fs::CommitResult> commit(const std::vector<fs::Write>& writes) override;
  Status transaction(const std::function<Status(Transaction&)>& body,
                         int attempts = kTransactionAttempts) override;
  fs::Timestamp server_time() const override { return clock_.now(); }

  Result<std::optional<UserAccount>> find_user_by_email(std::string_view email) override;
  Result<std::vector<UserAccount>> list_users() override;
  Status set_password(std::string_view uid, std::string_view password) override;
  Status delete_user(std::string_view uid) override;

  Status delete_objects(std::string_view prefix) override;
  Result<std::optional<StoredFile>> stored_file(std::string_view bucket, std::string_view name) override;

 private:
  Result<auth::AccountStore*> accounts() const;

  LocalStores stores_;
  const Clock& clock_;
};

}  // namespace kelvari::functions
