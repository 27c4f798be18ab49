#include "functions/notify.h"

#include <sodium.h>

namespace kelvari::functions {

std::string random_document_id() {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  if (sodium_init() < 0) return {};
  std::string id(20, 'A');
  for (char& c : id) c = kAlphabet[randombytes_uniform(sizeof(kAlphabet) - 1)];
  return id;
}

fs::Result<std::string> notify(Admin& admin, const std::string& org_id, const std::string& uid,
                               const Notification& n, std::optional<std::string> id) {
  if (org_id.empty() || uid.empty() || n.type.empty()) return fs::invalid_argument("notification needs an organisation, a user and a type");
  std::string doc_id = id ? *id : random_document_id();
  std::string path = "orgs/" + org_id + "/users/" + uid + "/notifications/" + doc_id;
  fs::Map fields = {{"type", str(n.type)}, {"title", str(n.title)}, {"isRead", flag(false)}};
  if (n.body) fields["body"] = str(*n.body);
  if (!n.data.empty()) fields["data"] = fs::Value::map(n.data);

  auto w = Admin::set_write(path, std::move(fields));
  if (!w.ok()) return w.error();
  w->precondition = fs::Precondition::must_exist(false);
  fs::FieldTransform created;
  created.field = fs::FieldPath({"createdAt"});
  created.kind = fs::FieldTransform::Kind::server_timestamp;
  w->transforms.push_back(created);
  auto r = admin.commit({w.value()});
  if (!r.ok() && r.error().code != fs::StatusCode::already_exists) return r.error();
  return doc_id;
}

}  // namespace kelvari::functions
