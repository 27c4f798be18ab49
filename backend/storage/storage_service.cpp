#include "storage/storage_service.h"

#include <sodium.h>

#include <fstream>

#include "core/random_id.h"
#include "rules/path_pattern.h"
#include "storage/content_type_check.h"
#include "storage/multipart.h"
#include "storage/percent_encode.h"

namespace kelvari::storage {

namespace stdfs = std::filesystem;
using rules::Operation;

struct StorageService::Target {
  std::string bucket;
  std::string bucket_raw;  // as it appeared in the URL
  std::optional<std::string> name;  // absent: the bucket's object collection
};

namespace {

http::Response json_response(int status, const nlohmann::json& body) { return http::Response::json(status, body.dump()); }

std::string url_encode(std::string_view s) { return percent_encode(s, "-_.~"); }

// Object names are keys, never file paths; still, refuse shapes that would make two names mean
// the same folder to the rules ("a//b", "a/./b") or that no client produces.
bool valid_object_name(const std::string& name) {
  if (name.empty() || name.size() > 1024 || name.front() == '/' || name.back() == '/') return false;
  for (unsigned char c : name)
    if (c < 0x20 || c == 0x7f) return false;
  size_t start = 0;
  while (start <= name.size()) {
    size_t slash = name.find('/', start);
    if (slash == std::string::npos) slash = name.size();
    std::string_view seg(name.data() + start, slash - start);
    if (seg.empty() || seg == "." || seg == "..") return false;
    start = slash + 1;
  }
  return true;
}

bool safe_host(const std::string& host) {
  if (host.empty() || host.size() > 255) return false;
  for (unsigned char c : host)
    if (!(std::isalnum(c) || c == '.' || c == ':' || c == '-' || c == '[' || c == ']')) return false;
  return true;
}

std::vector<std::string> commands_of(const http::Request& r) {
  std::vector<std::string> out;
  std::string v = r.header("x-goog-upload-command");
  size_t start = 0;
  while (start <= v.size()) {
    size_t comma = v.find(',', start);
    if (comma == std::string::npos) comma = v.size();
    std::string c = v.substr(start, comma - start);
    c.erase(0, c.find_first_not_of(" \t"));
    c.erase(c.find_last_not_of(" \t") + 1);
    if (!c.empty()) out.push_back(c);
    start = comma + 1;
  }
  return out;
}

bool has(const std::vector<std::string>& v, std::string_view s) { return std::find(v.begin(), v.end(), s) != v.end(); }

std::optional<std::int64_t> parse_int(const std::string& s) {
  if (s.empty() || s.size() > 18) return std::nullopt;
  std::int64_t n = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + (c - '0');
  }
  return n;
}

// Only the fields a client may write travel from the upload's metadata into the object.
MetadataPatch writable_fields(const nlohmann::json& j) {
  MetadataPatch p;
  for (const char* key : {"contentType", "cacheControl", "contentDisposition", "contentEncoding", "contentLanguage", "metadata"})
    if (j.is_object() && j.contains(key)) p.fields[key] = j[key];
  return p;
}

bool token_matches(const std::string& tokens, const std::string& given) {
  size_t start = 0;
  while (start <= tokens.size()) {
    size_t comma = tokens.find(',', start);
    if (comma == std::string::npos) comma = tokens.size();
    std::string_view t(tokens.data() + start, comma - start);
    if (t.size() == given.size() && !t.empty() && sodium_memcmp(t.data(), given.data(), t.size()) == 0) return true;
    start = comma + 1;
  }
  return false;
}

// The first bytes of a staged upload.
std::string head_of(const stdfs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::string head(kSniffBytes, '\0');
  in.read(head.data(), static_cast<std::streamsize>(head.size()));
  head.resize(static_cast<std::size_t>(std::max<std::streamsize>(in.gcount(), 0)));
  return head;
}

// The type an upload will be stored with: its metadata's, else the part's or header's.
std::string content_type_of(const MetadataPatch& patch) {
  auto type = patch.fields.find("contentType");
  return type != patch.fields.end() && type->is_string() ? type->get<std::string>() : std::string();
}

std::string megabytes(std::int64_t bytes) { return std::to_string(bytes / (1024 * 1024)) + " Mo"; }

// Downloads come from the app's own origin: nothing served may run there. Only a safe image
// whose bytes match its type is shown inline; everything else is a download, never sniffed,
// and sandboxed should a browser open it anyway.
void add_download_headers(http::Response& resp, const ObjectMetadata& m, std::string_view bytes) {
  std::string type = media_type_of(m.content_type);
  bool inline_image = is_safe_image_type(type) && image_type_of(bytes.substr(0, kSniffBytes)) == type;
  resp.headers.set("Content-Type", m.content_type.empty() ? "application/octet-stream" : m.content_type);
  resp.headers.set("X-Content-Type-Options", "nosniff");
  resp.headers.set("Content-Security-Policy", "sandbox");
  if (!inline_image) {
    resp.headers.set("Content-Disposition", "attachment");
  } else if (!m.content_disposition.empty()) {
    resp.headers.set("Content-Disposition", m.content_disposition);
  }
}

http::Response media(const ObjectMetadata& m, std::string bytes, const http::Request& r) {
  http::Response resp;
  resp.status = 200;
  add_download_headers(resp, m, bytes);
  std::string range = r.header("range");
  if (range.starts_with("bytes=") && !bytes.empty()) {
    std::string spec = range.substr(6);
    size_t dash = spec.find('-');
    auto first = parse_int(spec.substr(0, dash));
    auto last = dash == std::string::npos ? std::nullopt : parse_int(spec.substr(dash + 1));
    if (first && *first < static_cast<std::int64_t>(bytes.size())) {
      std::int64_t end = last ? std::min<std::int64_t>(*last, bytes.size() - 1) : bytes.size() - 1;
      if (end >= *first) {
        resp.headers.set("Content-Range", "bytes " + std::to_string(*first) + "-" + std::to_string(end) + "/" +
                                              std::to_string(bytes.size()));
        bytes = bytes.substr(*first, end - *first + 1);
        resp.status = 206;
      }
    }
  }
  resp.body = std::move(bytes);
  if (!m.cache_control.empty()) resp.headers.set("Cache-Control", m.cache_control);
  if (!m.content_language.empty()) resp.headers.set("Content-Language", m.content_language);
  return resp;
}

}  // namespace

http::Response storage_error(int status, std::string message) {
  return json_response(status, {{"error", {{"code", status}, {"message", std::move(message)}}}});
}

StorageService::StorageService(std::shared_ptr<ObjectStore> objects, rules::RulesTable rules, std::shared_ptr<auth::TokenVerifier> tokens,
                               StorageLimits limits)
    : objects_(std::move(objects)), rules_(std::move(rules)), tokens_(std::move(tokens)), limits_(std::move(limits)) {}

StorageService::~StorageService() {
  std::lock_guard lock(uploads_mutex_);
  std::error_code ec;
  for (auto& [id, u] : uploads_) stdfs::remove(u.staged, ec);
}

bool StorageService::allowed(const rules::Principal& who, Operation op, const std::string& name,
                             const std::string& content_type, std::int64_t size) const {
  rules::AccessRequest req;
  req.who = who;
  req.op = op;
  req.path = rules::split_path(name);
  // What the rules see of an object being written (as `request.resource` would show it).
  const fs::Map resource = {{"contentType", fs::Value::string(content_type.empty() ? "application/octet-stream" : content_type)},
                            {"size", fs::Value::integer(size)}};
  if (op == Operation::create || op == Operation::update) req.after = &resource;
  if (op == Operation::list) req.path.emplace_back();
  static const rules::QueryGuarantees kNone;
  if (op == Operation::list) req.query = &kNone;
  return rules_.check(req).allowed;
}

http::Response StorageService::handle(const http::Request& r) {
  // /v0/b/{bucket}/o[/{name}] on the raw path: names carry %2F for their slashes.
  std::string_view path = r.raw_path;
  constexpr std::string_view kBase = "/v0/b/";
  if (!path.starts_with(kBase)) return storage_error(404, "Not Found");
  path.remove_prefix(kBase.size());
  size_t slash = path.find('/');
  if (slash == std::string_view::npos || slash == 0) return storage_error(404, "Not Found");
  Target t;
  t.bucket_raw = std::string(path.substr(0, slash));
  t.bucket = http::percent_decode(t.bucket_raw);
  std::string_view rest = path.substr(slash);
  if (rest == "/o" || rest == "/o/") {
  } else if (rest.starts_with("/o/")) {
    t.name = http::percent_decode(rest.substr(3));
    if (!valid_object_name(*t.name)) return storage_error(400, "Nom d'objet invalide.");
  } else {
    return storage_error(404, "Not Found");
  }
  if (!limits_.bucket.empty() && t.bucket != limits_.bucket) return storage_error(404, "Bucket inconnu : " + t.bucket + ".");

  rules::Principal who;
  auto caller = tokens_->verify_request(r);
  if (caller.ok()) {
    who = rules::Principal::user(caller->uid, caller->org_id, caller->email, caller->claims);
  } else if (caller.error().reason() != "MISSING_TOKEN") {
    return storage_error(401, "Jeton d'identification invalide ou expiré.");
  }

  drop_stale_uploads();
  if (!t.name) {
    if (r.method == "POST") return r.query.has("upload_id") ? continue_upload(t, r, who) : upload(t, r, who);
    if (r.method == "GET") return list(t, r, who);
    return storage_error(405, "Method Not Allowed");
  }
  if (r.method == "GET") return get(t, r, who);
  if (r.method == "PATCH") return patch(t, r, who);
  if (r.method == "DELETE") return remove(t, who);
  if (r.method == "POST") return r.query.has("upload_id") ? continue_upload(t, r, who) : upload(t, r, who);
  return storage_error(405, "Method Not Allowed");
}

http::Response StorageService::upload(const Target& t, const http::Request& r, const rules::Principal& who) {
  std::string name = t.name ? *t.name : r.query.get("name").value_or("");
  if (!valid_object_name(name)) return storage_error(400, "Nom d'objet manquant ou invalide.");
  auto existing = objects_->metadata(t.bucket, name);
  if (!existing) return storage_error(http_status(existing.error().code()), existing.error().message());
  const Operation op = existing->has_value() ? Operation::update : Operation::create;
  auto refused = [&] { return storage_error(who.signed_in() ? 403 : 401, "Permission refusée pour " + name + "."); };

  std::string protocol = r.header("x-goog-upload-protocol");
  if (protocol == "resumable") {
    if (!has(commands_of(r), "start")) return storage_error(400, "Commande d'envoi attendue : start.");
    auto declared = parse_int(r.header("x-goog-upload-header-content-length"));
    if (declared && *declared > kMaxUploadBytes) return storage_error(413, "Le fichier dépasse la taille maximale de 50 Mo.");
    auto meta = r.body.empty() ? nlohmann::json::object() : nlohmann::json::parse(r.body, nullptr, false);
    if (meta.is_discarded() || !meta.is_object()) return storage_error(400, "Métadonnées invalides.");
    Upload u;
    u.bucket = t.bucket;
    u.name = name;
    u.owner_uid = who.uid;
    u.patch = writable_fields(meta);
    std::string header_type = r.header("x-goog-upload-header-content-type");
    if (!u.patch.fields.contains("contentType") && !header_type.empty()) u.patch.fields["contentType"] = header_type;
    if (!allowed(who, op, name, content_type_of(u.patch), declared.value_or(0))) return refused();
    if (declared)
      if (auto full = over_quota(who.uid, t.bucket, name, *declared)) return *full;
    u.declared_size = declared.value_or(-1);
    u.staged = objects_->staging_path();
    u.touched = std::chrono::steady_clock::now();
    { std::ofstream create(u.staged, std::ios::binary | std::ios::trunc); }
    std::string id = random_uuid();
    {
      std::lock_guard lock(uploads_mutex_);
      auto open = std::count_if(uploads_.begin(), uploads_.end(), [&](const auto& e) { return e.second.owner_uid == who.uid; });
      if (static_cast<std::size_t>(open) >= limits_.open_uploads_per_person) {
        std::error_code ec;
        stdfs::remove(u.staged, ec);
        return storage_error(402, "Trop d'envois en cours : " + std::to_string(limits_.open_uploads_per_person) +
                                      " au plus par personne. Termine ou annule les autres.");
      }
      uploads_[id] = std::move(u);
    }
    std::string host = r.header("host");
    if (!safe_host(host)) host = "127.0.0.1";
    http::Response resp = json_response(200, nlohmann::json::object());
    resp.headers.set("X-Goog-Upload-Status", "active");
    resp.headers.set("X-Goog-Upload-URL", "http://" + host + "/v0/b/" + t.bucket_raw + "/o?name=" + url_encode(name) +
                                              "&upload_id=" + id + "&upload_protocol=resumable");
    resp.headers.set("X-Goog-Upload-Chunk-Granularity", "262144");
    return resp;
  }

  MetadataPatch patch;
  std::string_view data;
  if (protocol == "multipart") {
    auto parts = parse_multipart(r.body, boundary_of(r.header("content-type")));
    if (!parts) return storage_error(400, "Corps multipart invalide.");
    auto meta = nlohmann::json::parse(parts->metadata_json, nullptr, false);
    if (meta.is_discarded() || !meta.is_object()) return storage_error(400, "Métadonnées invalides.");
    patch = writable_fields(meta);
    if (!patch.fields.contains("contentType") && !parts->content_type.empty()) patch.fields["contentType"] = parts->content_type;
    data = parts->data;
  } else {
    data = r.body;  // a plain media upload
    std::string type = r.header("content-type");
    if (!type.empty()) patch.fields["contentType"] = type;
  }
  if (static_cast<std::int64_t>(data.size()) > kMaxUploadBytes)
    return storage_error(413, "Le fichier dépasse la taille maximale de 50 Mo.");
  std::string type = content_type_of(patch);
  if (!allowed(who, op, name, type, static_cast<std::int64_t>(data.size()))) return refused();
  if (auto refusal = content_type_refusal(type, data.substr(0, kSniffBytes))) return storage_error(400, *refusal);
  if (auto full = over_quota(who.uid, t.bucket, name, static_cast<std::int64_t>(data.size()))) return *full;
  auto stored = objects_->put_bytes(t.bucket, name, data, patch, who.uid);
  if (!stored.ok())
    return storage_error(http_status(stored.error().code()), stored.error().message());
  return json_response(200, metadata_to_json(stored.value()));
}

http::Response StorageService::continue_upload(const Target&, const http::Request& r, const rules::Principal& who) {
  std::string id = r.query.get("upload_id").value_or("");
  std::vector<std::string> commands = commands_of(r);
  std::unique_lock lock(uploads_mutex_);
  auto it = uploads_.find(id);
  if (it == uploads_.end()) return storage_error(404, "Envoi inconnu ou expiré.");
  Upload& u = it->second;
  // The session belongs to whoever started it; the upload id alone is not enough.
  if (u.owner_uid != who.uid) return storage_error(403, "Permission refusée pour cet envoi.");
  u.touched = std::chrono::steady_clock::now();

  auto status_response = [&](const char* status) {
    http::Response resp = json_response(200, nlohmann::json::object());
    resp.headers.set("X-Goog-Upload-Status", status);
    resp.headers.set("X-Goog-Upload-Size-Received", std::to_string(u.received));
    return resp;
  };
  if (has(commands, "query")) return status_response("active");
  if (has(commands, "cancel")) {
    std::error_code ec;
    stdfs::remove(u.staged, ec);
    uploads_.erase(it);
    return storage_error(499, "Envoi annulé.");
  }
  if (!has(commands, "upload") && !has(commands, "finalize")) return storage_error(400, "Commande d'envoi inconnue.");
  if (has(commands, "upload")) {
    auto offset = parse_int(r.header("x-goog-upload-offset"));
    if (!offset || *offset != u.received) return storage_error(400, "Décalage d'envoi inattendu.");
    const std::int64_t total = u.received + static_cast<std::int64_t>(r.body.size());
    if (total > kMaxUploadBytes) {
      std::error_code ec;
      stdfs::remove(u.staged, ec);
      uploads_.erase(it);
      return storage_error(413, "Le fichier dépasse la taille maximale de 50 Mo.");
    }
    if (auto full = over_quota(u.owner_uid, u.bucket, u.name, total)) {
      std::error_code ec;
      stdfs::remove(u.staged, ec);
      uploads_.erase(it);
      return *full;
    }
    std::ofstream out(u.staged, std::ios::binary | std::ios::app);
    out.write(r.body.data(), static_cast<std::streamsize>(r.body.size()));
    out.flush();
    if (!out) return storage_error(500, "Écriture de l'envoi impossible.");
    u.received += static_cast<std::int64_t>(r.body.size());
  }
  if (!has(commands, "finalize")) return status_response("active");

  Upload done = std::move(u);
  uploads_.erase(it);
  lock.unlock();
  if (done.declared_size >= 0 && done.declared_size != done.received) {
    std::error_code ec;
    stdfs::remove(done.staged, ec);
    return storage_error(400, "Taille reçue différente de la taille annoncée.");
  }
  if (auto refusal = content_type_refusal(content_type_of(done.patch), head_of(done.staged))) {
    std::error_code ec;
    stdfs::remove(done.staged, ec);
    return storage_error(400, *refusal);
  }
  auto stored = objects_->put_file(done.bucket, done.name, done.staged, done.patch, done.owner_uid);
  if (!stored.ok()) return storage_error(http_status(stored.error().code()), stored.error().message());
  http::Response resp = json_response(200, metadata_to_json(stored.value()));
  resp.headers.set("X-Goog-Upload-Status", "final");
  resp.headers.set("X-Goog-Upload-Size-Received", std::to_string(done.received));
  return resp;
}

http::Response StorageService::get(const Target& t, const http::Request& r, const rules::Principal& who) {
  const std::string& name = *t.name;
  bool want_media = r.query.get("alt").value_or("") == "media";
  auto token = r.query.get("token");
  if (want_media && token) {
    // A download address works without sign-in: its token is the authorisation.
    auto found = objects_->metadata(t.bucket, name);
    if (!found) return storage_error(http_status(found.error().code()), found.error().message());
    const auto& m = found.value();
    if (!m) return storage_error(404, "Not Found");
    if (!token_matches(m->download_tokens, *token)) return storage_error(403, "Jeton de téléchargement invalide.");
    auto bytes = objects_->read(t.bucket, name);
    if (!bytes.ok()) return storage_error(http_status(bytes.error().code()), bytes.error().message());
    return media(*m, std::move(bytes.value()), r);
  }
  if (!allowed(who, Operation::get, name)) return storage_error(who.signed_in() ? 403 : 401, "Permission refusée pour " + name + ".");
  auto found = objects_->metadata(t.bucket, name);
  if (!found) return storage_error(http_status(found.error().code()), found.error().message());
  const auto& m = found.value();
  if (!m) return storage_error(404, "Not Found");
  if (!want_media) return json_response(200, metadata_to_json(*m));
  auto bytes = objects_->read(t.bucket, name);
  if (!bytes.ok()) return storage_error(http_status(bytes.error().code()), bytes.error().message());
  return media(*m, std::move(bytes.value()), r);
}

http::Response StorageService::patch(const Target& t, const http::Request& r, const rules::Principal& who) {
  auto body = nlohmann::json::parse(r.body, nullptr, false);
  if (body.is_discarded() || !body.is_object()) return storage_error(400, "Métadonnées invalides.");
  MetadataPatch fields = writable_fields(body);
  auto found = objects_->metadata(t.bucket, *t.name);
  if (!found) return storage_error(http_status(found.error().code()), found.error().message());
  const auto& current = found.value();
  // The type the object would have: a metadata update may not turn it into one that runs.
  const bool new_type = fields.fields.contains("contentType");
  std::string type = new_type ? content_type_of(fields) : current ? current->content_type : std::string();
  if (!allowed(who, Operation::update, *t.name, type, current ? current->size : 0))
    return storage_error(who.signed_in() ? 403 : 401, "Permission refusée pour " + *t.name + ".");
  if (!current) return storage_error(404, "Not Found");
  if (new_type) {
    auto bytes = objects_->read(t.bucket, *t.name);
    if (!bytes.ok()) return storage_error(500, bytes.error().message());
    if (auto refusal = content_type_refusal(type, std::string_view(bytes.value()).substr(0, kSniffBytes)))
      return storage_error(400, *refusal);
  }
  auto updated = objects_->update_metadata(t.bucket, *t.name, fields);
  if (!updated.ok()) {
    return storage_error(http_status(updated.error().code()), updated.error().message());
  }
  return json_response(200, metadata_to_json(updated.value()));
}

http::Response StorageService::remove(const Target& t, const rules::Principal& who) {
  if (!allowed(who, Operation::remove, *t.name)) return storage_error(who.signed_in() ? 403 : 401, "Permission refusée pour " + *t.name + ".");
  auto removed = objects_->remove(t.bucket, *t.name);
  if (!removed.ok()) return storage_error(http_status(removed.code()), removed.message());
  http::Response resp;
  resp.status = 204;
  return resp;
}

std::optional<http::Response> StorageService::over_quota(const std::string& uid, const std::string& bucket,
                                                        const std::string& name, std::int64_t size) const {
  auto owned = objects_->bytes_owned_by(uid);
  if (!owned) return storage_error(http_status(owned.error().code()), owned.error().message());
  auto existing = objects_->metadata(bucket, name);
  if (!existing) return storage_error(http_status(existing.error().code()), existing.error().message());
  std::int64_t used = owned.value();
  // Replacing one's own object frees its bytes.
  if (*existing && (*existing)->owner_uid == uid) used -= (*existing)->size;
  if (used + size <= limits_.quota_bytes_per_person) return std::nullopt;
  return storage_error(402, "Espace de stockage plein : " + megabytes(limits_.quota_bytes_per_person) +
                                " par personne, dont " + megabytes(used) + " déjà utilisés.");
}

http::Response StorageService::list(const Target& t, const http::Request& r, const rules::Principal& who) {
  std::string prefix = r.query.get("prefix").value_or("");
  std::string delimiter = r.query.get("delimiter").value_or("");
  if (!allowed(who, Operation::list, prefix)) return storage_error(who.signed_in() ? 403 : 401, "Permission refusée pour " + prefix + ".");
  int max = 1000;
  if (auto m = parse_int(r.query.get("maxResults").value_or(""))) max = static_cast<int>(std::min<std::int64_t>(*m, 1000));
  auto listed = objects_->list(t.bucket, prefix, delimiter, r.query.get("pageToken").value_or(""), max);
  if (!listed) return storage_error(http_status(listed.error().code()), listed.error().message());
  const ListResult& l = listed.value();
  nlohmann::json items = nlohmann::json::array();
  for (const auto& m : l.items) items.push_back({{"name", m.name}, {"bucket", m.bucket}});
  nlohmann::json body = {{"prefixes", l.prefixes}, {"items", items}};
  if (!l.next_page_token.empty()) body["nextPageToken"] = l.next_page_token;
  return json_response(200, body);
}

void StorageService::drop_stale_uploads() {
  std::lock_guard lock(uploads_mutex_);
  auto now = std::chrono::steady_clock::now();
  for (auto it = uploads_.begin(); it != uploads_.end();) {
    if (now - it->second.touched > limits_.upload_idle_limit) {
      std::error_code ec;
      stdfs::remove(it->second.staged, ec);
      it = uploads_.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace kelvari::storage
