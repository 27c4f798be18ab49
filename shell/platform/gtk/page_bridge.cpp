#include "page_bridge.h"

#include "app_scheme.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <random>

namespace kelvari::gtk {
namespace {

// Runs at document start in the page's own world, before any page script. It defines the
// bridge only on app pages, so a foreign page the view was sent to never sees it.
constexpr const char* kBridgeScript = R"JS((() => {
  if (location.protocol !== "kelvari:" || location.host !== "app") return;
  const handlers = window.webkit && window.webkit.messageHandlers;
  const channel = handlers && handlers[@CHANNEL@];
  if (!channel) return;
  const post = channel.postMessage.bind(channel);
  const nonce = @NONCE@;
  const asError = (reason) => (reason instanceof Error ? reason : new Error(String(reason)));
  const shell = Object.freeze({
    invoke(command, args) {
      let message;
      try {
        message = JSON.stringify({ nonce, command: String(command), args: args === undefined ? {} : args });
      } catch (e) {
        return Promise.reject(new Error("bridge arguments must be plain JSON data: " + e.message));
      }
      return post(message).then((value) => value, (reason) => { throw asError(reason); });
    },
  });
  Object.defineProperty(window, @GLOBAL@, { value: shell, enumerable: false, configurable: false, writable: false });
  if (@BENCH@) {
    addEventListener("load", () => requestAnimationFrame(() => requestAnimationFrame(() => {
      shell.invoke("bench_first_paint", {}).catch(() => {});
    })), { once: true });
  }
})();)JS";

std::string random_nonce() {
  std::random_device source;
  std::string nonce;
  for (int i = 0; i < 4; ++i) {
    char part[9];
    std::snprintf(part, sizeof part, "%08x", static_cast<unsigned>(source()));
    nonce += part;
  }
  return nonce;
}

void replace(std::string& text, const std::string& marker, const std::string& value) {
  for (auto at = text.find(marker); at != std::string::npos; at = text.find(marker, at + value.size())) {
    text.replace(at, marker.size(), value);
  }
}

std::string bridge_source(const std::string& nonce, bool benchmark_mode) {
  std::string source = kBridgeScript;
  replace(source, "@CHANNEL@", nlohmann::json(PageBridge::kChannel).dump());
  replace(source, "@NONCE@", nlohmann::json(nonce).dump());
  replace(source, "@GLOBAL@", nlohmann::json(PageBridge::kGlobalName).dump());
  replace(source, "@BENCH@", benchmark_mode ? "true" : "false");
  return source;
}

}  // namespace

BridgeReply::BridgeReply(WebKitScriptMessageReply* reply, JSCContext* context)
    : reply_(webkit_script_message_reply_ref(reply)), context_(JSC_CONTEXT(g_object_ref(context))) {}

BridgeReply::~BridgeReply() {
  if (reply_ != nullptr) reject("the shell dropped the call");
  g_object_unref(context_);
}

void BridgeReply::resolve_json(const std::string& json) {
  if (reply_ == nullptr) return;
  JSCValue* value = jsc_value_new_from_json(context_, json.c_str());
  if (value == nullptr) value = jsc_value_new_null(context_);
  webkit_script_message_reply_return_value(reply_, value);
  g_object_unref(value);
  webkit_script_message_reply_unref(reply_);
  reply_ = nullptr;
}

void BridgeReply::reject(const std::string& message) {
  if (reply_ == nullptr) return;
  webkit_script_message_reply_return_error_message(reply_, message.c_str());
  webkit_script_message_reply_unref(reply_);
  reply_ = nullptr;
}

PageBridge::PageBridge(WebKitWebView* view, Handler handler, bool benchmark_mode)
    : view_(view), handler_(std::move(handler)), nonce_(random_nonce()) {
  WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(view);
  const std::string source = bridge_source(nonce_, benchmark_mode);
  WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
  const std::string signal = std::string("script-message-with-reply-received::") + kChannel;
  g_signal_connect(content, signal.c_str(), G_CALLBACK(on_message), this);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, kChannel, nullptr);
}

gboolean PageBridge::on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                gpointer self) {
  auto answer = std::make_shared<BridgeReply>(reply, jsc_value_get_context(value));
  static_cast<PageBridge*>(self)->handle(value, answer);
  return TRUE;
}

void PageBridge::handle(JSCValue* value, const BridgeReplyPtr& reply) {
  const char* page = webkit_web_view_get_uri(view_);
  if (page == nullptr || !is_app_url(page)) {
    reply->reject("native commands are only open to kelvari://app pages");
    return;
  }
  if (!jsc_value_is_string(value)) {
    reply->reject("malformed bridge message: expected the JSON text sent by __KELVARI_SHELL__.invoke");
    return;
  }
  char* text = jsc_value_to_string(value);
  nlohmann::json message = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  g_free(text);
  if (!message.is_object() || !message.contains("command") || !message["command"].is_string()) {
    reply->reject("malformed bridge message: expected {command, args}");
    return;
  }
  if (!message.contains("nonce") || message["nonce"] != nonce_) {
    reply->reject("native commands are only open to the app's own top-level page");
    return;
  }
  nlohmann::json args = message.value("args", nlohmann::json::object());
  if (!args.is_object()) {
    reply->reject("malformed bridge message: the arguments of a command must be a record");
    return;
  }
  handler_(message["command"].get<std::string>(), args.dump(), reply);
}

}  // namespace kelvari::gtk
