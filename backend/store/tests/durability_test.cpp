#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "store/document_store.h"
#include "temp_dir.h"

namespace kelvari::fs {
namespace {

// A child process commits as fast as it can and reports each acknowledged commit on a pipe;
// it is killed with SIGKILL mid-stream. Every acknowledged commit must be there afterwards.
TEST(Durability, AcknowledgedCommitsSurviveKill9) {
  testing::TempDir dir;
  const auto file = dir.file("db.sqlite");
  for (int round = 0; round < 3; ++round) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(fds[0]);
      auto store = DocumentStore::open(file);
      if (!store) _exit(2);
      for (int32_t i = 0;; ++i) {
        Write w;
        w.path = ResourcePath({"crash", "r" + std::to_string(round) + "-" + std::to_string(i)});
        w.fields = {{"i", Value::integer(i)}};
        if (!(*store)->commit({w})) _exit(3);
        if (write(fds[1], &i, sizeof i) != sizeof i) _exit(4);
      }
    }
    close(fds[1]);
    int32_t acknowledged = -1, n;
    while (read(fds[0], &n, sizeof n) == sizeof n) {
      acknowledged = n;
      if (acknowledged >= 20 + round * 15) break;
    }
    kill(child, SIGKILL);
    while (read(fds[0], &n, sizeof n) == sizeof n) acknowledged = n;  // drain what was already written
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "child failed early with " << WEXITSTATUS(status);

    auto store = DocumentStore::open(file);
    ASSERT_TRUE(store.ok()) << store.error().message();
    for (int32_t i = 0; i <= acknowledged; ++i) {
      auto doc = (*store)->get(ResourcePath({"crash", "r" + std::to_string(round) + "-" + std::to_string(i)}));
      ASSERT_TRUE(doc.ok());
      ASSERT_TRUE(doc->document) << "round " << round << " lost acknowledged commit " << i;
    }
  }
}

}  // namespace
}  // namespace kelvari::fs
