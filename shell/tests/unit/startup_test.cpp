/*
 * Drives run() against a fake platform that records its calls, so no window or real event loop is
 * needed. A normal start registers the link opener, the command handler and the close handler,
 * then builds the application and enters the loop. The failure tests check where that chain stops:
 * a failed description prevents the build, a failed build prevents the loop, and both end in
 * status 101 with a message on stderr.
 */
#include "kelvari/shell/startup.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <cstdlib>
#include <stdexcept>
#include <vector>

#include "kelvari/shell/link_policy.h"

namespace kelvari::shell {
namespace {

const AssetTable kNoAssets(0, {}, {}, {});

// The startup hooks log their names in `calls` and keep what they were given, so a test can check
// the order first and then call the stored policy and handler itself. It is also the badge sink;
// set_badge leaves `calls` alone.
class FakePlatform final : public Platform, public BadgeSink {
 public:
  void register_link_opener(ExternalLinkPredicate is_external) override {
    calls.push_back("link");
    link_policy = std::move(is_external);
  }
  void install_command_handler(CommandHandler handler) override {
    calls.push_back("commands");
    command_handler = std::move(handler);
  }
  void install_close_handler() override { calls.push_back("close"); }
  std::optional<std::string> build(const AppDescription& description) override {
    calls.push_back("build");
    // Kept as an owned string, because `description` is only a reference and the tests read the
    // title after run() has returned.
    built_title = std::string(description.window.title);
    return build_error;
  }
  int run_event_loop() override {
    calls.push_back("loop");
    return 0;
  }
  void set_badge(std::uint32_t count) override { badge = count; }

  std::vector<std::string> calls;
  ExternalLinkPredicate link_policy;
  CommandHandler command_handler;
  // Set before run() to make build() fail with this text; empty means the build succeeds.
  std::optional<std::string> build_error;
  std::string built_title;
  std::optional<std::uint32_t> badge;
};

Result<AppDescription> good_description() { return build_app_description(app_identity(), kNoAssets); }

TEST(Startup, RunsTheStepsInOrderAndReturnsTheLoopStatus) {
  FakePlatform platform;
  EXPECT_EQ(run(platform, kNoAssets), 0);
  EXPECT_EQ(platform.calls, (std::vector<std::string>{"link", "commands", "close", "build", "loop"}));
  EXPECT_EQ(platform.built_title, "Kelvari");

  ASSERT_TRUE(platform.link_policy);
  EXPECT_TRUE(platform.link_policy("https://kelvari.fr"));
  EXPECT_FALSE(platform.link_policy("file:///etc/passwd"));
  ASSERT_TRUE(platform.command_handler);
  // The handler still has to work after run() has returned. The count 7 travels from the JSON text
  // through the handler into `badge`.
  EXPECT_EQ(platform.command_handler("set_badge_count", R"({"count":7})", platform).kind,
            CommandReply::Kind::Ok);
  EXPECT_EQ(platform.badge, 7u);
}

TEST(Startup, BuildsTheDescriptionOnAThreadWithAnEightMebibyteStack) {
  FakePlatform platform;
  std::size_t stack = 0;
  bool on_other_thread = false;
  const pthread_t main_thread = pthread_self();
  // The factory writes to this test's locals from another thread. Reading them afterwards relies
  // on run() having finished with the factory before it returns.
  run(platform, [&]() -> Result<AppDescription> {
    pthread_attr_t attr;
    // Reads the attributes of the running thread, a GNU extension; `attr` has to be destroyed
    // afterwards because it may own memory.
    pthread_getattr_np(pthread_self(), &attr);
    pthread_attr_getstacksize(&attr, &stack);
    pthread_attr_destroy(&attr);
    on_other_thread = !pthread_equal(pthread_self(), main_thread);
    return good_description();
  });
  EXPECT_TRUE(on_other_thread);
  EXPECT_GE(stack, kStartupStackBytes);
}

// One way for startup to fail: `message` is the complete stderr text, and `calls` lists the steps
// that must have run before the stop.
struct FatalCase {
  std::string name;
  DescriptionFactory factory;
  std::optional<std::string> build_error;
  StartupOptions options;
  std::string message;
  std::vector<std::string> calls;
};

TEST(Startup, FatalPathsStopWithStatus101AndTheirMessage) {
  const std::vector<std::string> before_build = {"link", "commands", "close"};
  // The thread case asks for a stack of 2^62 bytes, which no system can provide, so creation fails
  // before the factory runs.
  const FatalCase cases[] = {
      {"version does not parse",
       [] {
         AppIdentity identity = app_identity();
         identity.version = "0.2.x";
         return build_app_description(identity, kNoAssets);
       },
       std::nullopt, {},
       "the generated application description failed during creation: version `0.2.x` is not a semantic version\n",
       before_build},
      {"description throws", []() -> Result<AppDescription> { throw std::runtime_error("out of memory"); },
       std::nullopt, {}, "the generated application description failed during creation: out of memory\n",
       before_build},
      {"thread cannot be created", good_description, std::nullopt,
       StartupOptions{std::size_t{1} << 62}, "unable to create thread with 8MiB stack\n", before_build},
      {"application cannot be built", good_description, "no display", {},
       "the application could not be built: no display\n", {"link", "commands", "close", "build"}},
  };
  for (const FatalCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh platform for each case, or the recorded calls would pile up from one case to the
    // next.
    FakePlatform platform;
    platform.build_error = c.build_error;
    // Capturing has to start before run(), and reading the text ends it, so each case sees only
    // its own message.
    testing::internal::CaptureStderr();
    const int status = run(platform, c.factory, c.options);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message);
    EXPECT_EQ(status, 101);
    EXPECT_EQ(platform.calls, c.calls);
  }
}

TEST(StartupDeathTest, ProcessExitsWith101WhenTheDescriptionFails) {
  // The threadsafe style starts the test binary anew for the child instead of only forking, which
  // matters because run() creates a thread.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        FakePlatform platform;
        std::exit(run(platform, [] {
          AppIdentity identity = app_identity();
          identity.version = "not-a-version";
          return build_app_description(identity, kNoAssets);
        }));
      },
      testing::ExitedWithCode(101), "generated application description failed during creation");
}

}  // namespace
}  // namespace kelvari::shell
