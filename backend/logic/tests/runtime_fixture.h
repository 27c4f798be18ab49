#pragma once
// A functions runtime on real stores (documents, accounts, files) in a temporary folder, with a manual clock, for the
// server logic's tests. Triggers run on their thread once started; timers only when a test
// calls run_due (deterministic).
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>
#include <random>

#include "functions/runtime.h"
#include "storage/object_store.h"

namespace kelvari::logic::testing {

// Local times in these tests are Paris times, whatever the machine's zone.
inline const bool kParisTime = [] {
  setenv("TZ", "Europe/Paris", 1);
  tzset();
  return true;
}();

class RuntimeFixture : public ::testing::Test {
 protected:
  explicit RuntimeFixture(fs::Timestamp start) {
    std::random_device rd;
    dir_ = std::filesystem::temp_directory_path() / ("kelvari-logic-" + std::to_string(rd()) + std::to_string(rd()));
    std::filesystem::create_directories(dir_);
    store_ = std::shared_ptr<fs::DocumentStore>(fs::DocumentStore::open(dir_ / "firestore.sqlite").value());
    accounts_ = auth::AccountStore::open(dir_).value();
    objects_ = storage::ObjectStore::open(dir_).value();
    clock_ = std::make_shared<functions::ManualClock>(start);
    runtime_ = std::make_unique<functions::Runtime>(functions::LocalStores{store_, accounts_, objects_},
                                                   functions::RuntimeOptions{clock_, false, {}});
  }
  ~RuntimeFixture() override {
    runtime_->stop();
    runtime_.reset();
    store_.reset();
    accounts_.reset();
    objects_.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  functions::Admin& admin() { return runtime_->admin(); }
  std::optional<fs::Map> doc(const std::string& path) {
    auto d = admin().get(path);
    if (!d.ok() || !d->has_value()) return std::nullopt;
    return (*d)->fields;
  }
  size_t count(const std::string& collection) { return admin().list(collection).value().size(); }

  std::filesystem::path dir_;
  std::shared_ptr<fs::DocumentStore> store_;
  std::shared_ptr<auth::AccountStore> accounts_;
  std::shared_ptr<storage::ObjectStore> objects_;
  std::shared_ptr<functions::ManualClock> clock_;
  std::unique_ptr<functions::Runtime> runtime_;
};

}  // namespace kelvari::logic::testing
