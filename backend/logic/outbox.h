#pragma once
// Messages the platform would e-mail. Nothing leaves this machine: each message is a document
// under "outbox/{id}" (no rules row, so no client can read it) that an administrator lists with
// `kelvari-backend outbox list` and passes on. Reset links in it stay on this computer, unless
// KELVARI_MAIL_COMMAND names a mail program: each message is then also handed to it
// (mail_command.h).
#include <ostream>
#include <string>
#include <vector>

#include "core/result.h"
#include "functions/admin.h"

namespace kelvari::logic {

struct OutboxMessage {
  std::string id;
  std::string kind;  // "password_reset"
  std::string to;
  std::string subject;
  std::string body;
  fs::Timestamp created_at;
};

// Stores the message, then hands it to the mail command when one is set; an error when either
// fails (the stored copy stays).
Status add_to_outbox(functions::Admin& admin, const OutboxMessage& message);
// Oldest first.
Result<std::vector<OutboxMessage>> list_outbox(functions::Admin& admin);

// `kelvari-backend outbox list [--data DIR]`: prints the outbox of a data folder (`data_dir`
// unless --data names another). `args` are the words after "outbox". Returns the process exit
// status (2 for a usage error); errors go to `err`.
int run_outbox_command(const std::vector<std::string>& args, const std::string& data_dir, std::ostream& out,
                       std::ostream& err);

}  // namespace kelvari::logic
