/*
 * Connects the HTTP server to the document service, over plain REST calls and over two long-lived
 * channels, Listen and Write. Registration builds one shared module, and the route handlers keep
 * it alive. A REST call resolves its database, verb, body and caller, in that order, before it
 * reaches the service. A channel request goes to a ChannelService, which uses stream_factory to
 * open a stream tied to the caller's credentials. Stopping closes the channels before the hub that
 * feeds the Listen streams.
 */
#include "firestore/routes.h"

#include <memory>

#include "module/module_context.h"
#include "auth/token_verifier.h"
#include "core/document_json.h"
#include "firestore/document_service.h"
#include "firestore/listen_hub.h"
#include "firestore/listen_stream.h"
#include "firestore/stream_caller.h"
#include "firestore/write_stream.h"
#include "http/server.h"
#include "webchannel/channel_service.h"
#include "webchannel/scheduler.h"

namespace kelvari::firestore {
namespace {

using nlohmann::json;

// Each channel path is used twice, as the route and as an argument to its ChannelService, so both
// uses should keep sharing the constant.
constexpr const char* kListenChannel = "/google.firestore.v1.Firestore/Listen/channel";
constexpr const char* kWriteChannel = "/google.firestore.v1.Firestore/Write/channel";
// URL-encoded write batches carrying documents of up to 1 MiB each.
constexpr std::size_t kMaxBodyBytes = 32 * 1024 * 1024;

// Everything the routes share; lives as long as the routes.
struct FirestoreModule {
  // May be null, in which case requests and streams carry neither a caller nor an error. Member
  // order matters in this struct: destruction runs in reverse, so the channel services go before
  // the scheduler they were given, and the hub and service go last.
  std::shared_ptr<auth::TokenVerifier> tokens;
  std::unique_ptr<DocumentService> service;
  std::unique_ptr<ListenHub> hub;
  // One object handed to every Listen stream, so what it records spans channels.
  std::shared_ptr<CallerTargets> listen_targets = std::make_shared<CallerTargets>();
  webchannel::ThreadScheduler scheduler;
  std::unique_ptr<webchannel::ChannelService> listen;
  std::unique_ptr<webchannel::ChannelService> write;

  // Channels close first because their Listen streams were built on the hub. The null checks let
  // this run on a module that is only partly built.
  void stop() {
    if (listen) listen->close_all();
    if (write) write->close_all();
    if (hub) hub->stop();
  }
};

void respond_error(const std::shared_ptr<http::Exchange>& ex, const Status& error) {
  ex->respond(http_status(error.code()), fs::error_to_json(error).dump(), "application/json");
}

// Three outcomes are possible: a caller, an error, or neither. Neither means an anonymous request,
// so callers must test error and not the absence of a caller.
CallerOrError request_caller(const FirestoreModule& m, const http::Request& request) {
  if (!m.tokens) return {std::nullopt, std::nullopt};
  return caller_from_authorization(*m.tokens, request.header("authorization"));
}

// Back-channel bytes go out as a chunked response, started at the first write so that a
// refusal can still be a plain 400.
class ExchangeSink final : public webchannel::BackChannelSink {
 public:
  explicit ExchangeSink(std::shared_ptr<http::Exchange> exchange) : exchange_(std::move(exchange)) {}
  bool write(std::string bytes) override {
    if (!start()) return false;
    return exchange_->write(std::move(bytes));
  }
  // Finishing without any earlier write still sends the 200 and its headers first, giving an empty
  // stream.
  void finish() override {
    if (start()) exchange_->end();
  }

 private:
  // Sends the status and headers once. The lock makes racing first writes agree on who does it,
  // and later calls only report whether the exchange is still open.
  bool start() {
    std::lock_guard lock(mutex_);
    if (started_) return exchange_->is_open();
    started_ = true;
    http::Headers headers;
    for (auto& [name, value] : webchannel::ChannelService::back_channel_headers()) {
      headers.set(name, value);
    }
    return exchange_->start_stream(200, std::move(headers));
  }
  std::shared_ptr<http::Exchange> exchange_;
  std::mutex mutex_;
  bool started_ = false;
};

// A POST is answered at once, while any other method is treated as the back channel and leaves the
// exchange open for the sink to write to. The routes register only GET and POST.
void serve_channel(webchannel::ChannelService& channel, const std::shared_ptr<http::Exchange>& ex) {
  const auto& request = ex->request();
  if (request.method == "POST") {
    auto reply = channel.handle_post(request.raw_query, request.body);
    http::Response response;
    response.status = reply.status;
    response.body = std::move(reply.body);
    for (auto& [name, value] : reply.headers) response.headers.set(name, value);
    ex->respond(std::move(response));
    return;
  }
  auto sink = std::make_shared<ExchangeSink>(ex);
  auto outcome = channel.handle_get(request.raw_query, sink);
  // A refusal is a complete response of its own, so it can be sent only while the sink has not
  // started the stream.
  if (outcome.refusal) {
    http::Response response;
    response.status = outcome.refusal->status;
    response.body = std::move(outcome.refusal->body);
    for (auto& [name, value] : outcome.refusal->headers) response.headers.set(name, value);
    ex->respond(std::move(response));
    return;
  }
  // From here the response belongs to the sink; the channel learns that the client has gone
  // through this hook.
  ex->on_close(std::move(outcome.on_disconnect));
}

// Opens the handler of a new Listen or Write channel, bound to the handshake's credentials.
webchannel::HandlerFactory stream_factory(const std::shared_ptr<FirestoreModule>& module,
                                          bool listen) {
  // The module owns the channel service that receives this factory, so holding a shared pointer
  // here would form a cycle and the module would never be freed.
  std::weak_ptr<FirestoreModule> weak = module;
  return [weak, listen](const webchannel::StreamOpen& open) -> std::shared_ptr<webchannel::StreamHandler> {
    auto m = weak.lock();
    auto sender = open.sender.lock();
    if (!m || !sender) return nullptr;
    // Failures are reported through the sender before returning null, since a null handler by
    // itself carries no reason.
    auto db = m->service->database_from_root(open.database);
    if (!db) {
      sender->fail(status_number(db.error().code()), status_name(db.error().code()),
                   db.error().message());
      return nullptr;
    }
    CallerOrError who{std::nullopt, std::nullopt};
    if (m->tokens) who = caller_from_authorization(*m->tokens, open.header("authorization"));
    if (who.error) {
      sender->fail(status_number(who.error->code()), status_name(who.error->code()),
                   who.error->message());
      return nullptr;
    }
    // Must come before the returns below, which move who.caller away.
    auto credentials = token_recheck(m->tokens, open.header("authorization"), who.caller);
    if (listen) {
      return std::make_shared<ListenStream>(*m->service, *m->hub, std::move(who.caller),
                                            std::move(db).value(), open.sender, std::move(credentials),
                                            m->listen_targets);
    }
    return std::make_shared<WriteStream>(*m->service, std::move(who.caller), std::move(db).value(),
                                         open.sender, std::move(credentials));
  };
}

// "documents:commit" or "documents/rooms/r1:runQuery" → (parent path text, verb).
bool split_verb(const std::string& rest, std::string& resource, std::string& verb) {
  // Splitting at the last colon keeps colons in document ids: "documents/rooms/a:b:runQuery" gives
  // "documents/rooms/a:b" and "runQuery".
  const auto colon = rest.rfind(':');
  if (colon == std::string::npos) return false;
  resource = rest.substr(0, colon);
  verb = rest.substr(colon + 1);
  // The slash in the prefix test keeps out names that merely begin with the word, such as
  // "documentsX".
  return resource == "documents" || resource.rfind("documents/", 0) == 0;
}

void serve_rest(FirestoreModule& m, const std::shared_ptr<http::Exchange>& ex) {
  const auto& request = ex->request();
  auto db = m.service->database(request.path_param("project"), request.path_param("database"));
  if (!db) return respond_error(ex, db.error());
  std::string resource;
  std::string verb;
  if (!split_verb(request.path_param("rest"), resource, verb)) {
    return respond_error(ex, {StatusCode::not_found, "Unknown Firestore method: " + request.path});
  }
  // An empty body counts as an empty object. Parsing with exceptions off turns bad JSON into a
  // discarded value, which the next check catches.
  json body = request.body.empty() ? json::object()
                                   : json::parse(request.body, nullptr, false);
  if (body.is_discarded() || !body.is_object()) {
    return respond_error(ex, invalid_argument("The request body is not a JSON object."));
  }
  auto who = request_caller(m, request);
  if (who.error) return respond_error(ex, *who.error);

  // Dropping the leading "documents" leaves "/rooms/r1" for a nested resource and nothing for the
  // root.
  const std::string parent_name = db->documents_root() + resource.substr(std::string("documents").size());
  // This default stands when no branch matches, which includes a root-only verb on a deeper path,
  // such as "documents/rooms/r1:commit".
  Result<json> result = Status{StatusCode::not_found, "Unknown Firestore method: " + verb};
  const bool on_root = resource == "documents";
  if (verb == "commit" && on_root) {
    result = m.service->commit(who.caller, *db, body);
  } else if (verb == "batchGet" && on_root) {
    result = m.service->batch_get(who.caller, *db, body);
  } else if (verb == "beginTransaction" && on_root) {
    result = m.service->begin_transaction(who.caller, *db, body);
  } else if (verb == "rollback" && on_root) {
    result = m.service->rollback(who.caller, *db, body);
  } else if (verb == "runQuery" || verb == "runAggregationQuery") {
    auto parent = fs::query_parent_from_name(parent_name, *db);
    if (!parent) return respond_error(ex, parent.error());
    result = verb == "runQuery" ? m.service->run_query(who.caller, *db, *parent, body)
                                : m.service->run_aggregation_query(who.caller, *db, *parent, body);
  }
  if (!result) return respond_error(ex, result.error());
  // The replace handler substitutes invalid UTF-8 in stored strings; the default handler would
  // throw while the reply is being written.
  ex->respond(200, result->dump(-1, ' ', false, json::error_handler_t::replace), "application/json");
}

}  // namespace

Status register_firestore_routes(http::Router& router, backend::ModuleContext& context) {
  auto slot = context.services.get<PolicySlot>();
  if (!slot || !slot->get())
    return Status{StatusCode::failed_precondition, "the document service cannot start without its access rules"};
  auto module = std::make_shared<FirestoreModule>();
  module->tokens = context.tokens;
  // The service receives a getter and not the policy itself, so a policy placed in the slot later
  // is the one the next lookup returns.
  module->service = std::make_unique<DocumentService>(
      context.store, [slot]() -> std::shared_ptr<const AccessPolicy> { return slot->get(); },
      context.settings.project_id);
  module->hub = std::make_unique<ListenHub>(*context.store);
  module->listen = std::make_unique<webchannel::ChannelService>(
      kListenChannel, module->scheduler, webchannel::ChannelConfig{}, stream_factory(module, true));
  module->write = std::make_unique<webchannel::ChannelService>(
      kWriteChannel, module->scheduler, webchannel::ChannelConfig{}, stream_factory(module, false));

  if (context.settings.sandbox && context.log) {
    context.log->warn("firestore",
                      "TEST SANDBOX ON (KELVARI_TEST_SANDBOX=1): every signed-in caller may read "
                      "and write sandbox/**. Never use this setting outside tests.");
  }

  http::RouteOptions options;
  options.max_body_bytes = kMaxBodyBytes;
  // Capturing the shared pointer by value is what ties the module's lifetime to the routes.
  for (const char* method : {"GET", "POST"}) {
    router.add(method, kListenChannel,
               [module](const std::shared_ptr<http::Exchange>& ex) { serve_channel(*module->listen, ex); },
               options);
    router.add(method, kWriteChannel,
               [module](const std::shared_ptr<http::Exchange>& ex) { serve_channel(*module->write, ex); },
               options);
  }
  router.add("POST", "/v1/projects/{project}/databases/{database}/{rest=**}",
             [module](const std::shared_ptr<http::Exchange>& ex) { serve_rest(*module, ex); }, options);
  context.on_stop([module] { module->stop(); });
  return Status::OK();
}

}  // namespace kelvari::firestore
