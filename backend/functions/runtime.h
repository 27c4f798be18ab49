#pragma once
// What server logic stands on: callables by name, triggers on document changes, timers on a
// movable clock, the admin interface to the data, the accounts and the stored files. One
// runtime per backend; each feature of backend/logic/ registers itself on it at start.
//
//   runtime.callable("sendPasswordReset", [&](const CallRequest& call) -> CallOutcome {...});
//   runtime.triggers().on_create("creditCheckin", "orgs/{orgId}/checkins/{id}", handler);
//   runtime.timers().every(std::chrono::hours(24), "nightly", job);
//   runtime.admin().update("orgs/o1/users/u1", {{"ruviRodos", num(10)}});
//   notify(runtime.admin(), org, uid, {"weekly_reward", "Bravo !"});
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "auth/token_verifier.h"
#include "functions/admin.h"
#include "functions/call_error.h"
#include "functions/clock.h"
#include "functions/local_admin.h"
#include "functions/logic_pool.h"
#include "functions/timers.h"
#include "functions/triggers.h"

namespace kelvari::functions {

struct CallRequest {
  std::string name;
  std::optional<auth::Caller> caller;  // nullopt: no sign-in
  nlohmann::json data;                 // the request's "data"
  std::string remote_address;          // the caller's network address ("" when not over HTTP)
};

using Callable = std::function<CallOutcome(const CallRequest&)>;

// The signed-in caller with an organisation, or the refusal to send.
struct MemberCaller {
  std::string uid;
  std::string org_id;
  std::string email;
};
std::variant<MemberCaller, CallError> require_member(const CallRequest& call);

struct RuntimeOptions {
  std::shared_ptr<Clock> clock;  // default: the system clock
  bool test_setting = false;     // KELVARI_TEST_SANDBOX=1
  TriggerOptions triggers;
  LogicPoolSize logic_pool;      // the threads callables run on
};

class Runtime {
 public:
  // Triggers follow `stores.documents`; the admin interface works on all of `stores`.
  Runtime(LocalStores stores, RuntimeOptions options);
  ~Runtime();  // stop()
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  // Registers a callable; a second registration of a name replaces the first.
  void callable(std::string name, Callable fn);
  const Callable* find_callable(const std::string& name) const;
  // Runs a callable as the HTTP endpoint would (unknown name → NOT_FOUND, exceptions →
  // INTERNAL without their text).
  CallOutcome call(const CallRequest& request) const;

  // Where the HTTP endpoint runs callables (never on its own threads).
  LogicPool& logic_pool() { return logic_pool_; }
  TriggerDispatcher& triggers() { return triggers_; }
  TimerService& timers() { return timers_; }
  Admin& admin() { return admin_; }
  Clock& clock() { return *clock_; }
  const RuntimeOptions& options() const { return options_; }

  void start();  // triggers and timers begin to run
  void stop();

 private:
  RuntimeOptions options_;
  std::shared_ptr<Clock> clock_;
  LocalAdmin admin_;
  TriggerDispatcher triggers_;
  TimerService timers_;
  std::map<std::string, Callable, std::less<>> callables_;
  LogicPool logic_pool_;  // last member: its workers stop first, while what they use exists
};

}  // namespace kelvari::functions
