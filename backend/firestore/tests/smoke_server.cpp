// A server with only the Firestore surface, for driving the real web SDK against the wire layer
// without the rest of the backend: no tokens, and a policy that lets every caller through.
// Test tool only; the product's server is kelvari-backend.
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>

#include "module/module_context.h"
#include "firestore/access_policy.h"
#include "firestore/routes.h"
#include "http/server.h"
#include "store/document_store.h"

namespace {

class OpenPolicy final : public kelvari::firestore::AccessPolicy {
 public:
  using Decision = kelvari::firestore::AccessDecision;
  Decision may_read(const kelvari::firestore::OptionalCaller&, const kelvari::fs::ResourcePath&,
                    const kelvari::fs::Document*) const override {
    return Decision::allow();
  }
  Decision may_write(const kelvari::firestore::OptionalCaller&, const kelvari::fs::ResourcePath& path,
                     const kelvari::fs::Document*, const kelvari::fs::Document*) const override {
    // One refused area, to see refusals travel.
    return !path.empty() && path.segments()[0] == "locked" ? Decision::deny() : Decision::allow();
  }
  Decision may_query(const kelvari::firestore::OptionalCaller&, const kelvari::fs::Query&) const override {
    return Decision::allow();
  }
  bool needs_document_content() const override { return false; }
};

}  // namespace


int main(int argc, char** argv) {
  using namespace kelvari;
  if (argc < 2) {
    std::cerr << "usage: firestore_smoke_server DATA_DIR [PROJECT]\n";
    return 2;
  }
  const std::filesystem::path data = argv[1];
  std::filesystem::create_directories(data);
  auto store = fs::DocumentStore::open(data / "firestore.sqlite");
  if (!store) {
    std::cerr << "cannot open store: " << store.error().message() << "\n";
    return 1;
  }
  backend::ModuleContext context;
  context.settings.project_id = argc > 2 ? argv[2] : "demo-kv";
  context.settings.data_dir = data;
  context.store = std::shared_ptr<fs::DocumentStore>(std::move(store).value());
  context.services.put(std::make_shared<firestore::PolicySlot>(std::make_shared<OpenPolicy>()));

  http::Router router;
  if (auto registered = firestore::register_firestore_routes(router, context); !registered) {
    std::cerr << "cannot register the routes: " << registered.message() << "\n";
    return 1;
  }
  auto server = http::Server::start(router, {"127.0.0.1", 0, 4});
  if (!server) {
    std::cerr << "cannot start: " << server.error().message() << "\n";
    return 1;
  }
  std::cout << "listening on http://127.0.0.1:" << (*server)->port() << std::endl;

  // Runs until stdin closes (the test driver ends) or a signal arrives.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  std::thread([] {
    std::string line;
    while (std::getline(std::cin, line)) {
    }
    kill(getpid(), SIGTERM);
  }).detach();
  int received = 0;
  sigwait(&signals, &received);
  (*server)->stop();
  for (auto it = context.stop_hooks.rbegin(); it != context.stop_hooks.rend(); ++it) (*it)();
  return 0;
}
