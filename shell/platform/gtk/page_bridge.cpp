#include "page_bridge.h"
#include "platform_settings.h"

#include "app_scheme.h"
#include "bridge_script.h"

#include <nlohmann/json.hpp>

namespace kelvari::gtk {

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
    : view_(view), handler_(std::move(handler)), nonce_(platform::random_bridge_nonce()) {
  WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(view);
  const std::string source = platform::bridge_script(nonce_, benchmark_mode);
  WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
  const std::string signal = std::string("script-message-with-reply-received::") + platform::kBridgeChannel;
  g_signal_connect(content, signal.c_str(), G_CALLBACK(on_message), this);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, platform::kBridgeChannel, nullptr);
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
