#pragma once

#include "app_scheme.h"
#include "page_bridge.h"
#include "rendering.h"

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace kelvari::gtk {

// How the window `main` looks when it is created.
struct WindowLook {
  std::string title;
  int width = 0;
  int height = 0;
  int min_width = 0;
  int min_height = 0;
};

// What the window asks of the rest of the shell.
struct WindowServices {
  SchemeSource assets;                              // answers kelvari://app/ requests
  PageBridge::Handler commands;                     // answers page calls
  std::function<bool(const std::string&)> may_open; // the link policy
  std::function<void(const std::string&)> open;     // hands an allowed address to the system
};

// The one window `main`: a WebKit view on the app origin with a persistent web data store.
// Closing only hides it, so the page keeps running (live data, badge updates).
class MainWindow {
 public:
  MainWindow(GtkApplication* app, const WindowLook& look, const std::filesystem::path& data_dir,
             WindowServices services, bool hide_on_close, bool benchmark_mode, Rendering rendering);
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;
  ~MainWindow();

  // Loads an address of the app origin (the start page, or the page an app link names).
  void load(const std::string& app_url);
  // Shows an in-app address ("/notifications"): in the running page without loading a
  // document when it is on the app origin, else by loading it.
  void show_app_path(const std::string& target);
  void present();  // show and give keyboard focus; never reloads

  GtkWindow* window() const { return window_; }
  WebKitWebView* view() const { return view_; }

 private:
  static gboolean on_close_request(GtkWindow* window, gpointer self);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer self);
  static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer);
  static void on_zoom_changed(WebKitWebView* view, GParamSpec*, gpointer);
  static void on_map(GtkWidget* widget, gpointer);
  static void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer);

  bool hand_to_system(WebKitNavigationAction* action, bool new_window);

  WindowServices services_;
  GtkWindow* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  std::unique_ptr<PageBridge> bridge_;
};

}  // namespace kelvari::gtk
