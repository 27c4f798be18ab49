#pragma once
// Writes the notification document a member's bell, list and Dock badge follow:
// "orgs/{orgId}/users/{uid}/notifications/{id}" with `type`, `title`, optional `body`,
// `isRead` false, `createdAt` (server time) and optional `data` references.
#include <optional>
#include <string>

#include "core/result.h"
#include "functions/admin.h"

namespace kelvari::functions {

struct Notification {
  std::string type;   // e.g. "gift_received"
  std::string title;
  std::optional<std::string> body;
  fs::Map data;       // e.g. {"gameId": "g1"}; omitted when empty
};

// With an `id`, writing the same notification twice (a trigger that runs again) leaves one
// document: the second write finds it and succeeds without change. Without one, a random id is
// generated. Returns the notification id.
Result<std::string> notify(Admin& admin, const std::string& org_id, const std::string& uid,
                               const Notification& notification, std::optional<std::string> id = std::nullopt);

// The same notification as one write of a caller's transaction, so that it commits with the
// transaction's other writes or not at all (a credit and its notice). The transaction's own
// idempotency decides whether it runs again, so an existing notification with this id is
// overwritten. `now` stamps `createdAt`.
Status notify_in(Transaction& tx, fs::Timestamp now, const std::string& org_id, const std::string& uid,
                     const Notification& notification, const std::string& id);

// 20 random characters from [A-Za-z0-9], the shape of Firestore's automatic ids.
std::string random_document_id();

}  // namespace kelvari::functions
