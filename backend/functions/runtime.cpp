#include "functions/runtime.h"

#include <cstdio>
#include <exception>

namespace kelvari::functions {

namespace {
std::shared_ptr<Clock> clock_or_system(std::shared_ptr<Clock> clock) {
  return clock ? std::move(clock) : std::make_shared<SystemClock>();
}
}  // namespace

std::variant<MemberCaller, CallError> require_member(const CallRequest& call) {
  if (!call.caller || call.caller->uid.empty())
    return call_error(CallStatus::unauthenticated, "Tu dois être connecté pour faire cela.");
  if (!call.caller->org_id || call.caller->org_id->empty())
    return call_error(CallStatus::permission_denied, "Permission refusée : ce compte n'est rattaché à aucune organisation.");
  return MemberCaller{call.caller->uid, *call.caller->org_id, call.caller->email};
}

Runtime::Runtime(LocalStores stores, RuntimeOptions options)
    : options_(std::move(options)),
      clock_(clock_or_system(options_.clock)),
      admin_(stores, *clock_),
      triggers_(stores.documents, options_.triggers),
      timers_(*clock_),
      logic_pool_(options_.logic_pool) {}

Runtime::~Runtime() { stop(); }

void Runtime::callable(std::string name, Callable fn) { callables_[std::move(name)] = std::move(fn); }

const Callable* Runtime::find_callable(const std::string& name) const {
  auto it = callables_.find(name);
  return it == callables_.end() ? nullptr : &it->second;
}

CallOutcome Runtime::call(const CallRequest& request) const {
  const Callable* fn = find_callable(request.name);
  if (!fn) return call_error(CallStatus::not_found, "Function " + request.name + " does not exist.");
  try {
    return (*fn)(request);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "[functions] %s threw: %s\n", request.name.c_str(), e.what());
  } catch (...) {
    std::fprintf(stderr, "[functions] %s threw\n", request.name.c_str());
  }
  return call_error(CallStatus::internal, "Erreur interne du serveur.");
}

void Runtime::start() {
  triggers_.start();
  timers_.start();
}

void Runtime::stop() {
  logic_pool_.stop();
  timers_.stop();
  triggers_.stop();
}

}  // namespace kelvari::functions
