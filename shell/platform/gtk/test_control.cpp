#include "test_control.h"

#include <gio/gunixsocketaddress.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include <unistd.h>

namespace kelvari::gtk {

struct TestControl::Session {
  TestControl* owner;
  GSocketConnection* connection;
  GDataInputStream* input;
};

namespace {

struct PendingEval {
  GOutputStream* output;
  GSocketConnection* connection;
};

void write_line(GOutputStream* output, const nlohmann::json& reply) {
  const std::string text = reply.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
  g_output_stream_write_all(output, text.data(), text.size(), nullptr, nullptr, nullptr);
}

void on_evaluated(GObject* source, GAsyncResult* result, gpointer data) {
  auto* pending = static_cast<PendingEval*>(data);
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
  nlohmann::json reply;
  if (value == nullptr) {
    reply = {{"ok", false}, {"error", error != nullptr ? error->message : "evaluation failed"}};
    if (error != nullptr) g_error_free(error);
  } else {
    char* json = jsc_value_to_json(value, 0);
    reply = {{"ok", true},
             {"value", json != nullptr ? nlohmann::json::parse(json, nullptr, false) : nlohmann::json()}};
    g_free(json);
    g_object_unref(value);
  }
  write_line(pending->output, reply);
  g_object_unref(pending->connection);
  delete pending;
}

}  // namespace

TestControl::TestControl(GtkWindow* window, WebKitWebView* view) : window_(window), view_(view) {
  load_handler_ = g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
}

void TestControl::on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self) {
  auto* control = static_cast<TestControl*>(self);
  const char* uri = webkit_web_view_get_uri(view);
  if (event == WEBKIT_LOAD_COMMITTED && uri != nullptr && control->loads_.size() < 1000) control->loads_.push_back(uri);
}

TestControl::~TestControl() {
  if (load_handler_ != 0) g_signal_handler_disconnect(view_, load_handler_);
  if (service_ != nullptr) {
    g_socket_service_stop(service_);
    g_object_unref(service_);
    unlink(path_.c_str());
  }
}

bool TestControl::start(const std::string& socket_path, std::string& error) {
  unlink(socket_path.c_str());
  service_ = g_socket_service_new();
  GSocketAddress* address = g_unix_socket_address_new(socket_path.c_str());
  GError* failure = nullptr;
  const mode_t previous = umask(0077);
  const gboolean bound = g_socket_listener_add_address(G_SOCKET_LISTENER(service_), address, G_SOCKET_TYPE_STREAM,
                                                       G_SOCKET_PROTOCOL_DEFAULT, nullptr, nullptr, &failure);
  umask(previous);
  g_object_unref(address);
  if (!bound) {
    error = failure->message;
    g_error_free(failure);
    return false;
  }
  path_ = socket_path;
  g_signal_connect(service_, "incoming", G_CALLBACK(on_incoming), this);
  g_socket_service_start(service_);
  g_printerr("kelvari: TEST CONTROL socket open at %s (test-only setting %s)\n", socket_path.c_str(), setting());
  return true;
}

gboolean TestControl::on_incoming(GSocketService*, GSocketConnection* connection, GObject*, gpointer self) {
  auto* session = new Session{static_cast<TestControl*>(self), G_SOCKET_CONNECTION(g_object_ref(connection)),
                              g_data_input_stream_new(g_io_stream_get_input_stream(G_IO_STREAM(connection)))};
  read_next(session);
  return TRUE;
}

void TestControl::read_next(Session* session) {
  g_data_input_stream_read_line_async(session->input, G_PRIORITY_DEFAULT, nullptr, on_line, session);
}

void TestControl::on_line(GObject* source, GAsyncResult* result, gpointer data) {
  auto* session = static_cast<Session*>(data);
  gsize length = 0;
  char* line = g_data_input_stream_read_line_finish(G_DATA_INPUT_STREAM(source), result, &length, nullptr);
  if (line == nullptr) {  // peer closed or failed: end the session
    g_object_unref(session->input);
    g_object_unref(session->connection);
    delete session;
    return;
  }
  session->owner->answer(session, std::string(line, length));
  g_free(line);
  read_next(session);
}

void TestControl::answer(Session* session, const std::string& line) {
  GOutputStream* output = g_io_stream_get_output_stream(G_IO_STREAM(session->connection));
  const nlohmann::json request = nlohmann::json::parse(line, nullptr, false);
  const std::string op = request.is_object() ? request.value("op", "") : "";
  if (op == "state") {
    const char* title = gtk_window_get_title(window_);
    const char* uri = webkit_web_view_get_uri(view_);
    write_line(output, {{"ok", true},
                        {"visible", static_cast<bool>(gtk_widget_get_visible(GTK_WIDGET(window_)))},
                        {"width", gtk_widget_get_width(GTK_WIDGET(view_))},
                        {"height", gtk_widget_get_height(GTK_WIDGET(view_))},
                        {"title", title != nullptr ? title : ""},
                        {"uri", uri != nullptr ? uri : ""},
                        {"zoom", webkit_web_view_get_zoom_level(view_)},
                        {"loads", loads_}});
  } else if (op == "eval" && request.contains("script") && request["script"].is_string()) {
    const std::string body = request["script"].get<std::string>();
    auto* pending = new PendingEval{output, G_SOCKET_CONNECTION(g_object_ref(session->connection))};
    webkit_web_view_call_async_javascript_function(view_, body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
                                                   on_evaluated, pending);
  } else {
    write_line(output, {{"ok", false}, {"error", "unknown request; expected op state or eval"}});
  }
}

}  // namespace kelvari::gtk
