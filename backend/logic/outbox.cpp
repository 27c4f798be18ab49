#include "logic/outbox.h"

#include <algorithm>

#include "functions/data_folder_admin.h"
#include "logic/mail_command.h"
#include "functions/notify.h"

namespace kelvari::logic {

using functions::str;

Status add_to_outbox(functions::Admin& admin, const OutboxMessage& m) {
  std::string id = m.id.empty() ? functions::random_document_id() : m.id;
  fs::Map fields = {{"kind", str(m.kind)},
                    {"to", str(m.to)},
                    {"subject", str(m.subject)},
                    {"body", str(m.body)},
                    {"createdAt", functions::time_value(admin.server_time())}};
  Status stored = admin.create("outbox/" + id, std::move(fields));
  if (!stored.ok()) return stored;
  auto command = mail_command_from_environment();
  if (command.empty()) return stored;
  return hand_to_mail_command(command, {m.to, m.subject, m.body});
}

Result<std::vector<OutboxMessage>> list_outbox(functions::Admin& admin) {
  auto docs = admin.list("outbox");
  if (!docs.ok()) return docs.error();
  std::vector<OutboxMessage> out;
  for (const auto& d : docs.value()) {
    OutboxMessage m;
    m.id = d.path.last();
    m.kind = functions::string_field(d.fields, "kind");
    m.to = functions::string_field(d.fields, "to");
    m.subject = functions::string_field(d.fields, "subject");
    m.body = functions::string_field(d.fields, "body");
    auto created = d.fields.find("createdAt");
    if (created != d.fields.end() && created->second.type() == fs::Value::Type::timestamp)
      m.created_at = created->second.as_timestamp();
    out.push_back(std::move(m));
  }
  std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.created_at < b.created_at; });
  return out;
}

int run_outbox_command(const std::vector<std::string>& args, const std::string& data_dir, std::ostream& out,
                       std::ostream& err) {
  std::string dir = data_dir;
  bool usage = args.empty() || args[0] != "list";
  for (size_t i = 1; i < args.size() && !usage; ++i) {
    if (args[i] == "--data" && i + 1 < args.size()) dir = args[++i];
    else usage = true;
  }
  if (usage) {
    err << "usage: kelvari-backend outbox list [--data DIR]\n";
    return 2;
  }
  auto opened = functions::open_data_folder_admin(dir);
  if (!opened.ok()) {
    err << opened.error().message() << "\n";
    return 1;
  }
  if (!opened.value()) {
    out << "Outbox is empty (no database in " << dir << ").\n";
    return 0;
  }
  auto messages = list_outbox(*opened.value());
  if (!messages.ok()) {
    err << "cannot read the outbox: " << messages.error().message() << "\n";
    return 1;
  }
  if (messages->empty()) out << "Outbox is empty.\n";
  for (const auto& m : messages.value()) {
    out << "--- " << fs::format_rfc3339(m.created_at) << "  " << m.kind << "  to: " << m.to << "\n"
        << "Subject: " << m.subject << "\n\n"
        << m.body << "\n\n";
  }
  return 0;
}

}  // namespace kelvari::logic
