// The admin interface's accounts and stored files on this machine's stores: how codes come
// back to server logic, and what a tool's data-folder admin (documents only) refuses.
#include "functions/local_admin.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "functions/data_folder_admin.h"

namespace kelvari::functions {
namespace {

namespace stdfs = std::filesystem;

template <class T>
Status status_of(const Result<T>& result) {
  if (!result.ok()) return result.error();
  return Status::OK();
}

class LocalAdminTest : public ::testing::Test {
 protected:
  LocalAdminTest() {
    std::random_device rd;
    dir_ = stdfs::temp_directory_path() / ("kelvari-local-admin-" + std::to_string(rd()) + std::to_string(rd()));
    stdfs::create_directories(dir_);
    stores_.documents = std::shared_ptr<fs::DocumentStore>(fs::DocumentStore::open(dir_ / "firestore.sqlite").value());
    stores_.accounts = auth::AccountStore::open(dir_).value();
    stores_.objects = storage::ObjectStore::open(dir_).value();
    EXPECT_TRUE(stores_.accounts->create({"lea@example.test", "mot-de-passe-1", "u1", nlohmann::json::object(), "Léa"}).ok());
    EXPECT_TRUE(stores_.accounts->create({"paul@example.test", "mot-de-passe-2", "u2", nlohmann::json::object(), "Paul"}).ok());
  }
  ~LocalAdminTest() override {
    stores_ = {};
    std::error_code ec;
    stdfs::remove_all(dir_, ec);
  }

  stdfs::path dir_;
  SystemClock clock_;
  LocalStores stores_;
};

TEST_F(LocalAdminTest, FindsListsAndChangesAccounts) {
  LocalAdmin admin(stores_, clock_);
  struct Lookup {
    const char* email;
    std::optional<std::string> uid;  // nullopt: no account
  };
  for (const Lookup& c : {Lookup{"lea@example.test", "u1"}, Lookup{"  LEA@Example.test ", "u1"},
                          Lookup{"personne@example.test", std::nullopt}}) {
    auto found = admin.find_user_by_email(c.email);
    ASSERT_TRUE(found.ok()) << c.email;
    ASSERT_EQ(found->has_value(), c.uid.has_value()) << c.email;
    if (c.uid) EXPECT_EQ((*found)->uid, *c.uid);
  }
  EXPECT_EQ(admin.find_user_by_email("pas-une-adresse").error().code(), StatusCode::invalid_argument);

  auto users = admin.list_users();
  ASSERT_TRUE(users.ok());
  ASSERT_EQ(users->size(), 2u);

  EXPECT_EQ(admin.set_password("u1", "123").code(), StatusCode::invalid_argument);
  EXPECT_EQ(admin.set_password("nobody", "nouveau-mot-de-passe").code(), StatusCode::not_found);
  ASSERT_TRUE(admin.set_password("u1", "nouveau-mot-de-passe").ok());
  EXPECT_TRUE(stores_.accounts->check_password("u1", "nouveau-mot-de-passe"));
  EXPECT_FALSE(stores_.accounts->check_password("u1", "mot-de-passe-1"));

  ASSERT_TRUE(admin.delete_user("u2").ok());
  EXPECT_EQ(admin.delete_user("u2").code(), StatusCode::not_found);
  EXPECT_FALSE(stores_.accounts->find_by_uid("u2"));
}

TEST_F(LocalAdminTest, CallsOnAStoreThatIsNotOpenAreRefused) {
  LocalAdmin admin({stores_.documents, nullptr, nullptr}, clock_);
  EXPECT_TRUE(admin.set("orgs/o1", {{"name", str("Demo")}}).ok());
  const Status refusals[] = {
      status_of(admin.find_user_by_email("lea@example.test")),
      status_of(admin.list_users()),
      admin.set_password("u1", "nouveau-mot-de-passe"),
      admin.delete_user("u1"),
      admin.delete_objects("orgs/o1/users/u1/"),
  };
  for (const auto& refusal : refusals) {
    ASSERT_FALSE(refusal.ok());
    EXPECT_EQ(refusal.code(), StatusCode::failed_precondition);
  }
  EXPECT_TRUE(stores_.accounts->find_by_uid("u1")) << "nothing was changed";
}

TEST_F(LocalAdminTest, ADataFolderAdminOpensOnlyAnExistingDatabase) {
  ASSERT_TRUE(LocalAdmin(stores_, clock_).set("outbox/m1", {{"kind", str("password_reset")}}).ok());
  auto opened = open_data_folder_admin(dir_);
  ASSERT_TRUE(opened.ok()) << opened.error().message();
  ASSERT_TRUE(opened.value());
  EXPECT_TRUE(opened.value()->get("outbox/m1").value().has_value());
  EXPECT_EQ(opened.value()->delete_user("u1").code(), StatusCode::failed_precondition);

  const stdfs::path empty = dir_ / "empty";
  stdfs::create_directories(empty);
  auto none = open_data_folder_admin(empty);
  ASSERT_TRUE(none.ok());
  EXPECT_FALSE(none.value());
  EXPECT_FALSE(stdfs::exists(empty / "firestore.sqlite")) << "looking creates nothing";
}

}  // namespace
}  // namespace kelvari::functions
