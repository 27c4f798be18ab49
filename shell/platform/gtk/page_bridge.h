#pragma once

#include <webkit/webkit.h>

#include <functional>
#include <memory>
#include <string>

namespace kelvari::gtk {

// The answer to one page call. Exactly one of resolve/reject takes effect; a call dropped
// without either is rejected, so no page promise is left pending forever.
class BridgeReply {
 public:
  BridgeReply(WebKitScriptMessageReply* reply, JSCContext* context);
  BridgeReply(const BridgeReply&) = delete;
  BridgeReply& operator=(const BridgeReply&) = delete;
  ~BridgeReply();

  void resolve_json(const std::string& json);  // a JSON text: "null", "\"0.2.5\"", ...
  void reject(const std::string& message);

 private:
  WebKitScriptMessageReply* reply_;
  JSCContext* context_;
};

using BridgeReplyPtr = std::shared_ptr<BridgeReply>;

// The page-to-native bridge: one frozen global `__KELVARI_SHELL__` with
// `invoke(command, args) -> Promise`, injected before any page script into the top frame of
// app pages. Calls travel as JSON text over a script message handler with reply. A call is
// taken only from the top frame of a kelvari://app page: the view's address must be of the
// app origin and the message must carry this run's nonce, which only the injected script
// (never an embedded third-party frame) knows.
class PageBridge {
 public:
  // Gets the command name and its argument record as JSON text (always an object).
  using Handler = std::function<void(const std::string& command, const std::string& args_json, BridgeReplyPtr)>;


  // In benchmark mode the injected script also reports the first painted frame after load
  // with the command "bench_first_paint".
  PageBridge(WebKitWebView* view, Handler handler, bool benchmark_mode);
  PageBridge(const PageBridge&) = delete;
  PageBridge& operator=(const PageBridge&) = delete;

 private:
  static gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                             gpointer self);
  void handle(JSCValue* value, const BridgeReplyPtr& reply);

  WebKitWebView* view_;
  Handler handler_;
  std::string nonce_;
};

}  // namespace kelvari::gtk
