#include "functions/notify.h"

#include "core/random_id.h"

namespace kelvari::functions {

std::string random_document_id() { return random_id(20); }

namespace {

Status check_notification(const std::string& org_id, const std::string& uid, const Notification& n) {
  if (org_id.empty() || uid.empty() || n.type.empty()) return invalid_argument("notification needs an organisation, a user and a type");
  return Status::OK();
}

std::string notification_path(const std::string& org_id, const std::string& uid, const std::string& id) {
  return "orgs/" + org_id + "/users/" + uid + "/notifications/" + id;
}

// Everything but `createdAt`.
fs::Map notification_fields(const Notification& n) {
  fs::Map fields = {{"type", str(n.type)}, {"title", str(n.title)}, {"isRead", flag(false)}};
  if (n.body) fields["body"] = str(*n.body);
  if (!n.data.empty()) fields["data"] = fs::Value::map(n.data);
  return fields;
}

}  // namespace

Result<std::string> notify(Admin& admin, const std::string& org_id, const std::string& uid,
                               const Notification& n, std::optional<std::string> id) {
  if (auto checked = check_notification(org_id, uid, n); !checked.ok()) return checked;
  std::string doc_id = id ? *id : random_document_id();
  auto w = Admin::set_write(notification_path(org_id, uid, doc_id), notification_fields(n));
  if (!w.ok()) return w.error();
  w->precondition = fs::Precondition::must_exist(false);
  fs::FieldTransform created;
  created.field = fs::FieldPath({"createdAt"});
  created.kind = fs::FieldTransform::Kind::server_timestamp;
  w->transforms.push_back(created);
  auto r = admin.commit({w.value()});
  if (!r.ok() && r.error().code() != StatusCode::already_exists) return r.error();
  return doc_id;
}

Status notify_in(Transaction& tx, fs::Timestamp now, const std::string& org_id, const std::string& uid,
                     const Notification& n, const std::string& id) {
  if (auto checked = check_notification(org_id, uid, n); !checked.ok()) return checked;
  if (id.empty()) return invalid_argument("a notification written in a transaction needs an id");
  fs::Map fields = notification_fields(n);
  fields["createdAt"] = time_value(now);
  tx.set(notification_path(org_id, uid, id), std::move(fields));
  return Status::OK();
}

}  // namespace kelvari::functions
