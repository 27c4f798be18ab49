/*
 * Answers GIF trending and search requests from an in-memory catalogue and serves the pictures
 * those answers point to. Both JSON routes share one lambda, which takes the paging parameters and
 * the Host header from the request and passes them to search_json to filter, page and serialise
 * the entries. The URLs written there must keep matching the /media route, so a changed path or
 * file name has to change in both places.
 */
#include "gifs/gif_routes.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "gifs/bundled_gifs.h"
#include "gifs/gif_catalog.h"

namespace kelvari::gifs {

namespace {

constexpr int kMaxLimit = 50;

// Only the bytes A to Z change, so "Café" becomes "café", while an accented capital such as "É"
// stays as it is.
std::string lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// Every word of the query is found in the title or a tag (ASCII case ignored).
bool matches(const GifEntry& e, const std::string& query) {
  // Title and tags are joined by spaces and a query word contains none, so a hit never spans two
  // of them. Part of a word is enough: "caf" finds "café".
  std::string haystack = lower(e.title);
  for (const auto& t : e.tags) haystack += " " + lower(t);
  std::string q = lower(query);
  std::size_t i = 0;
  while (i < q.size()) {
    std::size_t j = q.find(' ', i);
    if (j == std::string::npos) j = q.size();
    // Leading or doubled spaces give empty words (j == i), which are skipped; a query of spaces
    // alone therefore matches every entry.
    if (j > i && haystack.find(q.substr(i, j - i)) == std::string::npos) return false;
    i = j + 1;
  }
  return true;
}

nlohmann::json image(const std::string& url) {
  return {{"url", url}, {"width", std::to_string(kGifSize)}, {"height", std::to_string(kGifSize)}};
}

}  // namespace

std::string search_json(const std::string& query, int limit, int offset, const std::string& media_base) {
  const auto& entries = gif_entries();
  std::vector<std::size_t> found;
  // All matches are collected before paging, because total_count reports them all and not just the
  // page returned.
  for (std::size_t i = 0; i < entries.size(); ++i)
    if (query.empty() || matches(entries[i], query)) found.push_back(i);
  limit = std::clamp(limit, 1, kMaxLimit);
  // A negative offset has to become 0 before the cast to size_t below, which would turn it into a
  // huge number.
  offset = std::max(0, offset);
  nlohmann::json data = nlohmann::json::array();
  // With 40 matches, offset 30 and limit 20, k runs from 30 to 39 and the page holds 10 entries;
  // an offset past the end gives an empty page.
  for (std::size_t k = static_cast<std::size_t>(offset); k < found.size() && data.size() < static_cast<std::size_t>(limit); ++k) {
    const GifEntry& e = entries[found[k]];
    const std::string base = media_base + "/media/" + e.id;
    data.push_back({{"type", "gif"},
                    {"id", e.id},
                    {"title", e.title},
                    {"url", base + "/giphy.gif"},
                    {"images", {{"original", image(base + "/giphy.gif")},
                                {"fixed_width", image(base + "/200w.gif")},
                                {"fixed_width_small", image(base + "/200w.gif")},
                                {"fixed_height_small", image(base + "/200w.gif")}}}});
  }
  return nlohmann::json{{"data", data},
                        {"pagination", {{"total_count", found.size()}, {"count", data.size()}, {"offset", offset}}},
                        {"meta", {{"status", 200}, {"msg", "OK"}, {"response_id", "kelvari-local"}}}}
      .dump();
}

}  // namespace kelvari::gifs

namespace kelvari::backend {

namespace {

int int_param(const http::Request& r, const char* name, int fallback) {
  auto v = r.query.get(name);
  // Six digits at most keep std::stoi within int. An empty value, "-1" or "1234567" yields the
  // fallback, not an error.
  if (!v || v->empty() || v->size() > 6 || !std::all_of(v->begin(), v->end(), [](char c) { return c >= '0' && c <= '9'; }))
    return fallback;
  return std::stoi(*v);
}

// The files are named by the address the page used to reach this backend (a name the server
// accepted), so they load from wherever the page runs.
std::string media_base(const http::Request& r) { return "http://" + r.header("Host"); }

}  // namespace

Status register_gif_routes(http::Router& router, ModuleContext&) {
  auto answer = [](const std::shared_ptr<http::Exchange>& ex, const std::string& query) {
    const auto& r = ex->request();
    http::Response response =
        http::Response::json(200, gifs::search_json(query, int_param(r, "limit", 25), int_param(r, "offset", 0), media_base(r)));
    response.headers.set("Cache-Control", "no-store");
    ex->respond(std::move(response));
  };
  router.add("GET", "/v1/gifs/trending", [answer](const std::shared_ptr<http::Exchange>& ex) { answer(ex, ""); });
  router.add("GET", "/v1/gifs/search", [answer](const std::shared_ptr<http::Exchange>& ex) {
    answer(ex, ex->request().query.get("q").value_or(""));
  });
  router.add("GET", "/media/{id}/{file}", [](const std::shared_ptr<http::Exchange>& ex) {
    const auto& r = ex->request();
    const std::string id = r.path_param("id"), file = r.path_param("file");
    const auto& entries = gifs::gif_entries();
    for (std::size_t i = 0; i < entries.size(); ++i) {
      // Both file names lead to the same bytes. Another file name under a known id runs through
      // the loop and ends in the 404.
      if (entries[i].id != id || (file != "giphy.gif" && file != "200w.gif")) continue;
      http::Response response;
      response.status = 200;
      response.body = std::string(gifs::bundled_gif_bytes(i));
      response.headers.set("Content-Type", "image/gif");
      // Clients may keep their copy for a year without asking again, so a changed picture needs a
      // new id to be seen.
      response.headers.set("Cache-Control", "public, max-age=31536000, immutable");
      ex->respond(std::move(response));
      return;
    }
    ex->respond(http::Response::text(404, "Not found"));
  });
  return Status::OK();
}

}  // namespace kelvari::backend
