#pragma once
// Hands a message of the outbox to a local mail program, when the administrator names one in
// KELVARI_MAIL_COMMAND (for example "/usr/sbin/sendmail -t"). The setting is split into words on
// blanks and run directly, never through a shell; the message, headers then a blank line then
// the plain-text body, goes to its standard input.
#include <string>
#include <vector>

#include "core/result.h"

namespace kelvari::logic {

struct MailMessage {
  std::string to, subject, body;
};

// The words of KELVARI_MAIL_COMMAND; empty when it is unset or blank.
std::vector<std::string> mail_command_from_environment();

// The message as the mail program reads it. Line breaks in header values are replaced by
// spaces, so no value can add a header.
std::string format_mail(const MailMessage& message);

// Runs `command` with the formatted message on its standard input; an error when it cannot be
// started or does not exit with status 0.
Status hand_to_mail_command(const std::vector<std::string>& command, const MailMessage& message);

}  // namespace kelvari::logic
