#include "logic/mail_command.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>

extern char** environ;

namespace kelvari::logic {

namespace {

std::string header_value(std::string s) {
  for (char& c : s)
    if (c == '\r' || c == '\n') c = ' ';
  return s;
}

Status failure(const std::string& what) { return Status{StatusCode::internal, "mail command: " + what}; }

// Writes all of `data` to `fd`; a reader that went away is an error, not a SIGPIPE.
bool write_all(int fd, const std::string& data) {
  sigset_t pipe_signal, previous;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_signal, &previous);
  bool ok = true;
  for (size_t done = 0; done < data.size();) {
    ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = false;
      break;
    }
    done += static_cast<size_t>(n);
  }
  if (!ok) {
    timespec zero{0, 0};
    sigtimedwait(&pipe_signal, nullptr, &zero);  // the SIGPIPE this thread raised, if any
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  return ok;
}

}  // namespace

std::vector<std::string> mail_command_from_environment() {
  const char* setting = std::getenv("KELVARI_MAIL_COMMAND");
  std::vector<std::string> words;
  if (!setting) return words;
  std::istringstream in(setting);
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

std::string format_mail(const MailMessage& m) {
  return "To: " + header_value(m.to) + "\nSubject: " + header_value(m.subject) +
         "\nMIME-Version: 1.0\nContent-Type: text/plain; charset=UTF-8\nContent-Transfer-Encoding: 8bit\n\n" + m.body +
         (m.body.empty() || m.body.back() != '\n' ? "\n" : "");
}

Status hand_to_mail_command(const std::vector<std::string>& command, const MailMessage& message) {
  if (command.empty()) return failure("no command");
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return failure(std::strerror(errno));

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[0], STDIN_FILENO);
  std::vector<char*> argv;
  for (const auto& w : command) argv.push_back(const_cast<char*>(w.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[0]);
  if (spawned != 0) {
    ::close(fds[1]);
    return failure("cannot start " + command[0] + ": " + std::strerror(spawned));
  }

  bool written = write_all(fds[1], format_mail(message));
  ::close(fds[1]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return failure(command[0] + " did not exit with status 0");
  if (!written) return failure(command[0] + " did not read the message");
  return Status::OK();
}

}  // namespace kelvari::logic
