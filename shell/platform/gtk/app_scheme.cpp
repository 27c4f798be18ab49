#include "app_scheme.h"

#include <libsoup/soup.h>

#include <memory>

namespace kelvari::gtk {
namespace {

constexpr std::string_view kPrefix = "kelvari://";

void refuse(WebKitURISchemeRequest* request, const std::string& why) {
  GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, why.c_str());
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

void answer(WebKitURISchemeRequest* request, gpointer data) {
  const auto& source = *static_cast<SchemeSource*>(data);
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  std::string host;
  std::string path;
  if (uri == nullptr || !split_app_url(uri, host, path) || host != kAppHost) {
    refuse(request, "only kelvari://app/ addresses are served");
    return;
  }
  SchemeAnswer result = source(path);
  if (!result.ok) {
    refuse(request, result.error.empty() ? "asset not found" : result.error);
    return;
  }
  const auto length = static_cast<gint64>(result.body.size());
  // The decompressed bytes move into the response without another copy.
  auto* body = new std::vector<std::uint8_t>(std::move(result.body));
  GBytes* bytes = g_bytes_new_with_free_func(body->data(), body->size(),
                                             [](gpointer p) { delete static_cast<std::vector<std::uint8_t>*>(p); },
                                             body);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  g_bytes_unref(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, length);
  g_object_unref(stream);
  webkit_uri_scheme_response_set_content_type(response, result.content_type.c_str());
  webkit_uri_scheme_response_set_status(response, 200, nullptr);
  // Scripts read the type from the headers (fetch(...).headers), not from the MIME type.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", result.content_type.c_str());
  soup_message_headers_append(headers, "Cache-Control", "no-cache");
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
}

}  // namespace

bool split_app_url(std::string_view url, std::string& host, std::string& encoded_path) {
  if (url.substr(0, kPrefix.size()) != kPrefix) return false;
  std::string_view rest = url.substr(kPrefix.size());
  const auto path_start = rest.find_first_of("/?#");
  host.assign(rest.substr(0, path_start));
  if (path_start == std::string_view::npos || rest[path_start] != '/') {
    encoded_path.clear();
    return true;
  }
  rest = rest.substr(path_start);
  encoded_path.assign(rest.substr(0, rest.find_first_of("?#")));
  return true;
}

bool is_app_url(std::string_view url) {
  std::string host;
  std::string path;
  return split_app_url(url, host, path) && host == kAppHost;
}

void register_app_scheme(WebKitWebContext* context, SchemeSource source) {
  webkit_web_context_register_uri_scheme(context, kAppScheme, answer, new SchemeSource(std::move(source)),
                                         [](gpointer p) { delete static_cast<SchemeSource*>(p); });
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, kAppScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kAppScheme);
}

}  // namespace kelvari::gtk
