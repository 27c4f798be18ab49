// kelvari-backend started on a data folder written by the seed before layers (three times) and
// on one holding someone else's organisation at the demo's id: the demo is recognised, gains the
// layers it lacks, keeps everything it had and is rewritten by no later start; the other
// organisation is never seeded.
// Usage: kelvari_seed_upgrade_test path/to/kelvari-backend
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "seed/demo_layers.h"
#include "seed/demo_org.h"
#include "seed/seed_state.h"
#include "store_fixture.h"

extern char** environ;

namespace kelvari::seed {
namespace {

using namespace std::chrono;
using testing::Stores;
using testing::TempFolder;

std::string g_backend;

std::string read_text(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::stringstream out;
  out << in.rdbuf();
  return out.str();
}

// Starts `kelvari-backend serve` on the folder, waits until it listens, stops it with SIGTERM;
// returns what it logged.
std::string start_and_stop(const std::filesystem::path& data_dir, const std::filesystem::path& work) {
  const auto out = work / "stdout", err = work / "stderr";
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&files, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::vector<std::string> args = {g_backend, "serve", "--host", "127.0.0.1", "--port", "0", "--data", data_dir.string()};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, g_backend.c_str(), &files, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&files);
  EXPECT_EQ(spawned, 0) << g_backend;
  if (spawned != 0) return {};

  const auto deadline = steady_clock::now() + seconds{60};
  while (read_text(out).find("listening on") == std::string::npos && steady_clock::now() < deadline) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) {
      ADD_FAILURE() << "the backend exited early: " << read_text(err);
      return read_text(err);
    }
    std::this_thread::sleep_for(milliseconds{50});
  }
  EXPECT_NE(read_text(out).find("listening on"), std::string::npos) << read_text(err);
  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << read_text(err);
  return read_text(err);
}

std::set<std::string> recorded_layers(fs::DocumentStore& store) {
  std::set<std::string> out;
  auto state = store.get(fs::ResourcePath::parse(seed_state_path("demo")).value());
  if (!state.ok() || !state->document) return out;
  for (const auto& [name, at] : state->document->fields.at(kAppliedLayers).as_map()) out.insert(name);
  return out;
}

TEST(SeedUpgrade, FirstSeedFolderGainsTheMissingLayersOnceAndKeepsEverything) {
  TempFolder work;
  const auto data = work.path / "data";
  testing::unpack_first_seed_folder(data);
  std::map<std::string, fs::Document> before;
  std::size_t accounts_before = 0;
  {
    Stores stores(data);
    before = testing::all_documents(*stores.docs);
    accounts_before = stores.accounts->list().size();
  }
  ASSERT_GT(before.size(), 500u);

  const std::string first_log = start_and_stop(data, work.path);
  const std::set<std::string> first_seed(layers_of_the_first_seed().begin(), layers_of_the_first_seed().end());
  EXPECT_NE(first_log.find("seed: recorded the demo organisation seeded before layers"), std::string::npos)
      << first_log;
  std::set<std::string> every_layer;
  for (const SeedLayer& layer : demo_layers()) {
    every_layer.insert(layer.name);
    const bool logged = first_log.find("seed: applied layer " + layer.name + "\n") != std::string::npos;
    EXPECT_EQ(logged, !first_seed.contains(layer.name)) << layer.name << "\n" << first_log;
  }

  std::map<std::string, fs::Timestamp> written;  // what the first start left, by path
  {
    Stores stores(data);
    EXPECT_EQ(recorded_layers(*stores.docs), every_layer);
    EXPECT_GE(stores.accounts->list().size(), accounts_before);
    auto admin = stores.accounts->find_by_email("admin@demo.kelvari.test");
    ASSERT_TRUE(admin);
    EXPECT_TRUE(stores.accounts->check_password(admin->uid, kDefaultDemoPassword));
    // Unchanged but for the marker and what the new layers add (balances, a celebration).
    const auto after = testing::all_documents(*stores.docs);
    auto changed = before;
    testing::apply_layer_changes(changed, demo_layers(), first_seed, {"demo", floor<days>(system_clock::now())});
    for (const auto& [path, doc] : changed) {
      ASSERT_TRUE(after.count(path)) << path << " is gone";
      fs::Document expected = doc;
      if (path == "orgs/demo") expected.fields[kDemoMarker] = fs::Value::boolean(true);
      EXPECT_EQ(testing::fields_text(after.at(path)), testing::fields_text(expected)) << path;
    }
    for (const auto& [path, doc] : after)
      if (before.count(path) || path == seed_state_path("demo")) written[path] = doc.update_time;
  }

  // Two more starts: no layer again, nothing of the seed's rewritten.
  for (int run = 2; run <= 3; ++run) {
    const std::string log = start_and_stop(data, work.path);
    EXPECT_EQ(log.find("seed: applied layer"), std::string::npos) << "start " << run << ":\n" << log;
    EXPECT_EQ(log.find("seed: recorded"), std::string::npos) << "start " << run << ":\n" << log;
    Stores stores(data);
    for (const auto& [path, update_time] : written) {
      auto got = stores.docs->get(fs::ResourcePath::parse(path).value());
      ASSERT_TRUE(got.ok() && got->document) << path;
      EXPECT_EQ(got->document->update_time, update_time) << path << " rewritten at start " << run;
    }
  }
}

TEST(SeedUpgrade, SomeoneElsesOrganisationAtTheDemosIdIsNeverSeeded) {
  TempFolder work;
  const auto data = work.path / "data";
  std::filesystem::create_directories(data);
  {
    Stores stores(data);
    fs::Write w;
    w.path = fs::ResourcePath::parse("orgs/demo").value();
    w.fields = {{"name", fs::Value::string("Démolition Martin SARL")}};
    ASSERT_TRUE(stores.docs->commit({w}).ok());
    auth::NewAccount owner;
    owner.email = "owner@martin.example";
    owner.password = "owner-password";
    owner.claims = {{"orgId", "demo"}};
    ASSERT_TRUE(stores.accounts->create(owner).ok());
  }
  const std::string log = start_and_stop(data, work.path);
  EXPECT_NE(log.find("orgs/demo was not created by the seed"), std::string::npos) << log;
  EXPECT_EQ(log.find("seed: applied layer"), std::string::npos) << log;

  Stores stores(data);
  auto org = stores.docs->get(fs::ResourcePath::parse("orgs/demo").value());
  ASSERT_TRUE(org.ok() && org->document);
  EXPECT_EQ(org->document->fields.size(), 1u);
  EXPECT_TRUE(recorded_layers(*stores.docs).empty());
  EXPECT_EQ(stores.accounts->list().size(), 1u);
  const auto everything = testing::all_documents(*stores.docs);
  for (const auto& [path, doc] : everything)
    EXPECT_EQ(path.rfind("orgs/demo/", 0), std::string::npos) << path << " written into someone else's organisation";
}

}  // namespace
}  // namespace kelvari::seed

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s path/to/kelvari-backend\n", argv[0]);
    return 2;
  }
  kelvari::seed::g_backend = argv[1];
  return RUN_ALL_TESTS();
}
