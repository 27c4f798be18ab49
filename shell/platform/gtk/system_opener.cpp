#include "system_opener.h"

#include <cstdlib>
#include <memory>
#include <vector>

namespace kelvari::gtk {
namespace {

std::string spawn_opener(const std::string& command, const std::string& url) {
  int argc = 0;
  char** words = nullptr;
  GError* error = nullptr;
  if (!g_shell_parse_argv(command.c_str(), &argc, &words, &error)) {
    std::string text = std::string("KELVARI_OPENER is not a valid command: ") + error->message;
    g_error_free(error);
    return text;
  }
  std::vector<char*> argv(words, words + argc);
  argv.push_back(const_cast<char*>(url.c_str()));
  argv.push_back(nullptr);
  const gboolean started = g_spawn_async(nullptr, argv.data(), nullptr, G_SPAWN_SEARCH_PATH,
                                         nullptr, nullptr, nullptr, &error);
  g_strfreev(words);
  if (started) return {};
  std::string text = std::string("the opener could not be started: ") + error->message;
  g_error_free(error);
  return text;
}

struct Launch {
  std::string url;
  SystemOpener::Done done;
};

// GIO knows the desktop's handlers (and the portal inside a sandbox); a bare system without
// MIME associations still has xdg-open.
void on_launched(GObject*, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Launch> launch(static_cast<Launch*>(data));
  GError* error = nullptr;
  if (g_app_info_launch_default_for_uri_finish(result, &error)) {
    launch->done({});
    return;
  }
  const std::string why = error->message;
  g_error_free(error);
  if (spawn_opener("xdg-open", launch->url).empty()) {
    launch->done({});
  } else {
    launch->done("the system could not open the address: " + why);
  }
}

}  // namespace

SystemOpener::SystemOpener() {
  if (const char* command = std::getenv("KELVARI_OPENER"); command != nullptr) command_ = command;
}

void SystemOpener::open(const std::string& url, GtkWindow* parent, Done done) const {
  if (!command_.empty()) {
    done(spawn_opener(command_, url));
    return;
  }
  GdkDisplay* display = parent != nullptr ? gtk_widget_get_display(GTK_WIDGET(parent)) : gdk_display_get_default();
  GdkAppLaunchContext* context = display != nullptr ? gdk_display_get_app_launch_context(display) : nullptr;
  g_app_info_launch_default_for_uri_async(url.c_str(), context != nullptr ? G_APP_LAUNCH_CONTEXT(context) : nullptr,
                                          nullptr, on_launched, new Launch{url, std::move(done)});
  if (context != nullptr) g_object_unref(context);
}

}  // namespace kelvari::gtk
