/*
 * Maps a request path to a file below one folder and answers with the file, a 304 or an error
 * status. make_static_handler resolves the folder and reads the immutable list once; for each
 * request its handler then runs resolve_static_path, choose_representation and the ETag
 * comparison, and reads the body only if that finds no match. Requested paths, HTML fallbacks and
 * compressed copies all go through existing_file, which checks the text of the path first and the
 * location of the resolved file after. That second check needs a canonical root. Sizes, times and
 * contents are read afresh for each request.
 */
#include "http/static_files.h"

#include <array>
#include <chrono>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>

#include "http/static_encoding.h"

namespace kelvari::http {
namespace stdfs = std::filesystem;
namespace {

// Splits on "/" and refuses segments that could climb out or confuse the file system.
std::optional<std::vector<std::string>> safe_segments(std::string_view path) {
  std::vector<std::string> segments;
  std::size_t start = 0;
  // The bound includes path.size() so that an empty path or one ending in "/" yields a last empty
  // segment, which is dropped below, instead of a special case.
  while (start <= path.size()) {
    auto slash = path.find('/', start);
    std::string_view segment =
        path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    // This looks for literal characters, so the path must already be percent-decoded; an encoded
    // ".." would pass as an ordinary name.
    if (segment == ".." || segment.find('\0') != std::string_view::npos ||
        segment.find('\\') != std::string_view::npos)
      return std::nullopt;
    // Empty and "." segments vanish, so "a//./b" gives the same two segments as "a/b".
    if (!segment.empty() && segment != ".") segments.emplace_back(segment);
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return segments;
}

// Compares whole path components, not text: with root "/srv/web", the file "/srv/web2/x" fails at
// "web2" although the strings share a prefix. Both paths must be canonical, or a link or ".."
// could make the comparison meaningless.
bool is_inside(const stdfs::path& root, const stdfs::path& candidate) {
  auto r = root.begin();
  auto c = candidate.begin();
  for (; r != root.end(); ++r, ++c) {
    if (c == candidate.end() || *r != *c) return false;
  }
  return true;
}

// The regular file `relative` names under root, after resolving links, if it stays inside.
std::optional<stdfs::path> existing_file(const stdfs::path& root, std::string_view relative) {
  auto segments = safe_segments(relative);
  // No segments means the path names the root itself, which is a folder and not a file to serve.
  if (!segments || segments->empty()) return std::nullopt;
  stdfs::path candidate = root;
  for (const auto& segment : *segments) candidate /= segment;
  std::error_code ec;
  // canonical fails for a path that does not exist, so ec also covers the plain "not found" case.
  // It follows links, so is_inside judges the real target and not the name that was asked for.
  stdfs::path real = stdfs::canonical(candidate, ec);
  if (ec || !is_inside(root, real) || !stdfs::is_regular_file(real, ec)) return std::nullopt;
  return real;
}

// The dot is searched for only after the last slash, so "v1.2/readme" has no extension. Case is
// kept, and the lookups by extension expect lower case.
std::string_view extension_of(std::string_view path) {
  auto slash = path.rfind('/');
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  auto dot = name.rfind('.');
  return dot == std::string_view::npos ? std::string_view{} : name.substr(dot + 1);
}

std::optional<std::string> type_from_signature(std::string_view b) {
  // substr shortens the piece to what is there, so a head shorter than the magic fails to match
  // instead of throwing.
  auto starts = [&](std::string_view magic) { return b.substr(0, magic.size()) == magic; };
  using namespace std::string_view_literals;
  if (starts("wOF2")) return "font/woff2";
  if (starts("wOFF")) return "font/woff";
  if (starts("\x89PNG\r\n\x1a\n")) return "image/png";
  // RIFF is a container shared by several formats, so the format name at offset 8 decides. The
  // size test comes first because substr throws when its start lies past the end.
  if (starts("RIFF") && b.size() >= 12 && b.substr(8, 4) == "WEBP") return "image/webp";
  if (starts("\xFF\xD8\xFF")) return "image/jpeg";
  if (starts("GIF87a") || starts("GIF89a")) return "image/gif";
  // Without an ID3 tag, an MP3 starts with a frame header whose first 11 bits are set: 0xFF, then
  // for example 0xFB, where 0xFB & 0xE0 is 0xE0.
  if (starts("ID3") || (b.size() >= 2 && static_cast<unsigned char>(b[0]) == 0xFF &&
                        (static_cast<unsigned char>(b[1]) & 0xE0) == 0xE0))
    return "audio/mpeg";
  // The sv suffix keeps the length of a literal containing zero bytes. Converted from a plain char
  // pointer, this magic would end at its first byte, and an empty magic matches every file.
  if (starts("\x00\x00\x01\x00"sv)) return "image/vnd.microsoft.icon";
  if (starts("OggS")) return "audio/ogg";
  if (b.size() >= 8 && b.substr(4, 4) == "ftyp") return "video/mp4";
  if (starts("\x00\x01\x00\x00"sv)) return "font/ttf";
  if (starts("OTTO")) return "font/otf";
  // The literal is split because "\x00a" would take the "a" as another hex digit.
  if (starts("\x00" "asm"sv)) return "application/wasm";
  if (starts("PK\x03\x04")) return "application/zip";
  if (starts("\x1F\x8B")) return "application/gzip";
  if (starts("%PDF-")) return "application/pdf";
  return std::nullopt;
}

std::optional<std::string> type_from_extension(std::string_view ext) {
  static const std::array<std::pair<std::string_view, std::string_view>, 20> table{{
      {"css", "text/css"}, {"less", "text/css"}, {"sass", "text/css"}, {"styl", "text/css"},
      {"csv", "text/csv"}, {"html", "text/html"}, {"ico", "image/vnd.microsoft.icon"},
      {"js", "text/javascript"}, {"mjs", "text/javascript"}, {"json", "application/json"},
      {"jsonld", "application/ld+json"}, {"mp4", "video/mp4"},
      {"bin", "application/octet-stream"}, {"rtf", "application/rtf"},
      {"svg", "image/svg+xml"}, {"txt", "text/plain"}, {"map", "application/json"},
      {"wasm", "application/wasm"}, {"webmanifest", "application/manifest+json"},
      {"woff2", "font/woff2"},
  }};
  for (const auto& [key, type] : table)
    if (key == ext) return std::string(type);
  return std::nullopt;
}

// An empty file gives an empty string, not nullopt: streaming nothing sets an error flag on
// content, which isn't consulted. Nullopt means that the file could not be opened.
std::optional<std::string> read_file(const stdfs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream content;
  content << in.rdbuf();
  return std::move(content).str();
}

std::string read_head(const stdfs::path& file, std::size_t bytes) {
  std::ifstream in(file, std::ios::binary);
  std::string head(bytes, '\0');
  in.read(head.data(), static_cast<std::streamsize>(bytes));
  // Cuts the zero padding off when the file is shorter than asked for. If it could not be opened,
  // the count is 0 and the head is empty.
  head.resize(static_cast<std::size_t>(std::max<std::streamsize>(in.gcount(), 0)));
  return head;
}

// The build's list of content-hashed files: their names change whenever their bytes do.
std::set<std::string> read_immutable_list(const stdfs::path& root) {
  std::set<std::string> names;
  // A folder without the list yields an empty set, so its files are all sent with "no-cache".
  std::ifstream in(root / kImmutableListName);
  for (std::string line; std::getline(in, line);) {
    // getline removes only "\n", so a list with Windows line ends would otherwise hold names that
    // match no file.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) names.insert(line);
  }
  return names;
}

// One file as it goes out: the plain file or its precompressed copy.
struct Representation {
  stdfs::path file;
  std::string coding;  // empty for the plain file
  std::string etag;
};

// Gives nothing if the size or time can't be read, for example because the file disappeared after
// it was found.
std::optional<Representation> representation(const stdfs::path& file, std::string coding) {
  std::error_code ec;
  const auto size = stdfs::file_size(file, ec);
  if (ec) return std::nullopt;
  const auto modified = stdfs::last_write_time(file, ec);
  if (ec) return std::nullopt;
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(modified.time_since_epoch()).count();
  // The tag has to be built before coding is moved into the result on the next line.
  std::string etag = file_etag(size, ns, coding);
  return Representation{file, std::move(coding), std::move(etag)};
}

// The best copy of `relative` the client accepts; `varies` tells whether other copies exist.
std::optional<Representation> choose_representation(const stdfs::path& root, const std::string& relative,
                                                    const stdfs::path& plain, std::string_view accept_encoding,
                                                    bool& varies) {
  varies = false;
  std::optional<Representation> chosen;
  const auto accepted = accepted_codings(accept_encoding);
  for (ContentCoding coding : {ContentCoding::brotli, ContentCoding::gzip}) {
    auto copy = existing_file(root, relative + std::string(coding_suffix(coding)));
    if (!copy) continue;
    // Set even if the client does not accept this copy: the answer still depends on
    // Accept-Encoding, and a shared cache has to know that.
    varies = true;
    const bool wanted = std::find(accepted.begin(), accepted.end(), coding) != accepted.end();
    // Brotli is tried first, and a later gzip copy replaces it only if it heads the accepted list.
    // With "gzip, br;q=0.5" gzip wins; with "br, gzip" Brotli stays. front() is reached only once
    // something was chosen, which means that accepted is not empty.
    const bool better = !chosen || accepted.front() == coding;
    if (wanted && better) chosen = representation(*copy, std::string(coding_token(coding)));
  }
  return chosen ? chosen : representation(plain, {});
}

}  // namespace

StaticResolution resolve_static_path(const stdfs::path& root, std::string_view raw_path,
                                     const std::function<void(std::string_view)>& debug_log) {
  StaticResolution result;
  // Decoding comes before every check, so "%2e%2e" is judged as "..".
  std::string path = percent_decode(raw_path);
  if (!path.empty() && path.front() == '/') path.erase(0, 1);
  // Covers only an empty raw path. For "/" the path stays empty, the first two lookups fail and
  // "/index.html" in the third finds the start page.
  if (path.empty() && raw_path.empty()) path = "index.html";
  result.requested = path;
  // Tested separately because existing_file returns nothing both for a refused path and for a
  // missing file; without this, a refused path would run on into the fallbacks and get the start
  // page.
  if (!safe_segments(path)) {
    result.refused = true;
    return result;
  }
  auto note = [&](std::string_view text) {
    if (debug_log) debug_log(text);
  };
  if ((result.file = existing_file(root, path))) return result;
  note("Asset `" + path + "` not found; fallback to " + path + ".html");
  if ((result.file = existing_file(root, path + ".html"))) return result;
  note("Asset `" + path + "` not found; fallback to " + path + "/index.html");
  if ((result.file = existing_file(root, path + "/index.html"))) return result;
  note("Asset `" + path + "` not found; fallback to index.html");
  result.file = existing_file(root, "index.html");
  return result;
}

// Signatures outrank extensions, so a PNG named "x.txt" is sent as a PNG; SVG is settled before
// that by its extension. "/dashboard" has no extension and HTML has no signature here, so it ends
// on the default.
std::string static_content_type(std::string_view requested_path, std::string_view head_bytes) {
  std::string_view ext = extension_of(requested_path);
  if (ext == "svg") return "image/svg+xml";
  if (auto type = type_from_signature(head_bytes)) return *type;
  if (auto type = type_from_extension(ext)) return *type;
  return "text/html";
}

Result<Handler> make_static_handler(const stdfs::path& root,
                                             std::function<void(std::string_view)> debug_log) {
  std::error_code ec;
  // Resolved once here because is_inside compares each resolved file with this path component by
  // component.
  stdfs::path canonical_root = stdfs::canonical(root, ec);
  if (ec || !stdfs::is_directory(canonical_root, ec))
    return Status{StatusCode::not_found, "the web folder " + root.string() + " does not exist or is not a folder"};
  // Read once, so a changed list takes effect only with a new handler. Copies of the handler share
  // this one set.
  auto immutable = std::make_shared<const std::set<std::string>>(read_immutable_list(canonical_root));
  return Handler([canonical_root, immutable, debug_log](const std::shared_ptr<Exchange>& exchange) {
    const Request& request = exchange->request();
    if (request.method != "GET" && request.method != "HEAD") {
      exchange->respond(Response::json(405, R"({"error":{"code":405,"message":"method not allowed"}})"));
      return;
    }
    StaticResolution found = resolve_static_path(canonical_root, request.raw_path, debug_log);
    if (found.refused) {
      exchange->respond(Response::text(400, "invalid path"));
      return;
    }
    if (!found.file) {
      exchange->respond(Response::text(404, "not found"));
      return;
    }
    // Taken from the file found, not the request: "/manager" may become "manager/index.html". That
    // is the form the immutable list uses, with "/" on every platform, and the name the compressed
    // suffixes are added to.
    const std::string relative = stdfs::relative(*found.file, canonical_root).generic_string();
    bool varies = false;
    auto chosen =
        choose_representation(canonical_root, relative, *found.file, request.header("Accept-Encoding"), varies);
    if (!chosen) {
      exchange->respond(Response::text(404, "not found"));
      return;
    }
    Response response{200, {}, {}};
    // The lookup uses the plain file's name, so a compressed copy gets the same caching as its
    // original.
    response.headers.set("Cache-Control", immutable->count(relative) != 0 ? kImmutableCacheControl : "no-cache");
    response.headers.set("ETag", chosen->etag);
    if (varies) response.headers.set("Vary", "Accept-Encoding");
    // The caching headers are already set, so the 304 carries them too, and the file is not read
    // for it.
    if (etag_matches(request.header("If-None-Match"), chosen->etag)) {
      response.status = 304;
      exchange->respond(std::move(response));
      return;
    }
    std::optional<std::string> body = read_file(chosen->file);
    if (!body) {
      exchange->respond(Response::text(404, "not found"));
      return;
    }
    response.body = std::move(*body);
    // The type comes from the plain file even when a copy is sent: a gzip copy starts with 1F 8B
    // and would be labelled application/gzip. Sixteen bytes cover the longest signature test,
    // which needs 12.
    response.headers.set("Content-Type", static_content_type(found.requested, read_head(*found.file, 16)));
    if (!chosen->coding.empty()) response.headers.set("Content-Encoding", chosen->coding);
    exchange->respond(std::move(response));
  });
}

}  // namespace kelvari::http
