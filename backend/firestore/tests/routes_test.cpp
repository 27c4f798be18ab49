// The document service starts only with an access policy in force: without one, its routes
// are not added and the assembly hears why (there is no open fallback).
#include "firestore/routes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "firestore/access_policy.h"
#include "http/server.h"
#include "module/module_context.h"
#include "org_policy.h"
#include "store/document_store.h"

namespace kelvari::firestore {
namespace {

TEST(FirestoreRoutesTest, StartOnlyWithAnAccessPolicy) {
  std::random_device rd;
  const auto dir = std::filesystem::temp_directory_path() / ("kelvari-routes-" + std::to_string(rd()));
  std::filesystem::create_directories(dir);
  {
    backend::ModuleContext context;
    context.settings.project_id = "demo-kv";
    auto store = fs::DocumentStore::open(dir / "firestore.sqlite");
    ASSERT_TRUE(store) << store.error().message();
    context.store = std::shared_ptr<fs::DocumentStore>(std::move(store).value());
    http::Router router;

    auto refused = register_firestore_routes(router, context);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.code(), StatusCode::failed_precondition);
    EXPECT_TRUE(context.stop_hooks.empty());

    context.services.put(std::make_shared<PolicySlot>(nullptr));
    EXPECT_FALSE(register_firestore_routes(router, context)) << "an empty slot is no policy";

    context.services.get<PolicySlot>()->set(std::make_shared<testing::OrgAccessPolicy>());
    auto started = register_firestore_routes(router, context);
    EXPECT_TRUE(started) << started.message();
    for (auto& hook : context.stop_hooks) hook();
  }
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
}

}  // namespace
}  // namespace kelvari::firestore
