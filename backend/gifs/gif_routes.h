#pragma once
// The local stand-in of the GIF search the composer uses, on GIPHY's paths and response shape:
// GET /v1/gifs/trending and /v1/gifs/search (q, limit, offset; any api_key) over the bundled
// catalogue, and the files at /media/<id>/giphy.gif (also 200w.gif, the small size).
#include <string>

#include "http/server.h"
#include "module/module_context.h"

namespace kelvari::gifs {

// The search's JSON answer for `query` ("" = trending) as GIPHY gives it; `media_base` is the
// address the files are served under ("http://127.0.0.1:8080").
std::string search_json(const std::string& query, int limit, int offset, const std::string& media_base);

}  // namespace kelvari::gifs

namespace kelvari::backend {
Status register_gif_routes(http::Router& router, ModuleContext& context);
}  // namespace kelvari::backend
