#pragma once
// Deleting an account is more than removing its sign-in record: the person's profile, wallet,
// ledger and files go too. The server logic provides that erasure (in the module context's
// services), so the sign-in service's own delete (the SDK's deleteUser()) does exactly what the
// `deleteMyAccount` callable does. Without it only the sign-in record goes.
#include <optional>
#include <string>

namespace kelvari::backend {

class AccountEraser {
 public:
  virtual ~AccountEraser() = default;
  // Erases the data of account `uid` in organisation `org_id` ("" = none), then the account.
  // nullopt when done, else why not.
  virtual std::optional<std::string> erase(const std::string& uid, const std::string& org_id) = 0;
};

}  // namespace kelvari::backend
