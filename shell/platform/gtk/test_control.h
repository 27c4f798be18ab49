#pragma once

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <string>
#include <vector>

namespace kelvari::gtk {

// TEST-ONLY remote control, off unless KELVARI_TEST_CONTROL names a Unix socket path.
// The window tests use it to look inside the running app. Protocol: one JSON request per
// line, one JSON answer per line:
//   {"op":"state"}  -> {"ok":true,"visible":b,"width":w,"height":h,"title":s,"uri":s,"zoom":z,
//                       "loads":[every address the view committed a load of, oldest first]}
//                      (width/height: the web view's size, the window's inner size)
//   {"op":"eval","script":"<async function body>"}
//                   -> {"ok":true,"value":<the awaited return value as JSON>} or {"ok":false,"error":s}
// Anything else gets {"ok":false,"error":...}. Only the user who owns the socket path can
// reach it (the socket is created with mode 0600).
class TestControl {
 public:
  TestControl(GtkWindow* window, WebKitWebView* view);
  TestControl(const TestControl&) = delete;
  TestControl& operator=(const TestControl&) = delete;
  ~TestControl();

  // Starts listening when the setting is present; returns false with a message on failure.
  bool start(const std::string& socket_path, std::string& error);

  static const char* setting() { return "KELVARI_TEST_CONTROL"; }

 private:
  struct Session;
  static gboolean on_incoming(GSocketService*, GSocketConnection* connection, GObject*, gpointer self);
  static void read_next(Session* session);
  static void on_line(GObject* source, GAsyncResult* result, gpointer data);
  void answer(Session* session, const std::string& line);
  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self);

  GtkWindow* window_;
  WebKitWebView* view_;
  GSocketService* service_ = nullptr;
  std::string path_;
  std::vector<std::string> loads_;
  gulong load_handler_ = 0;
};

}  // namespace kelvari::gtk
