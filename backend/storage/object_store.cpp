/*
 * Keeps each object as a file under objects/ with a row in SQLite that holds its metadata and the
 * file's name. An upload is first staged as a .part file; commit_object then works out the
 * metadata, renames the file to a fresh random name, writes the row and only afterwards deletes
 * the replaced contents. Readers go the other way, from row to file. The prepared statements are
 * shared, so each use of them happens under mutex_, and load expects its caller to hold it.
 */
#include "storage/object_store.h"

#include "storage/percent_encode.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "core/random_id.h"
#include "core/timestamp.h"
#include "storage/md5.h"
#include "store/sqlite.h"

namespace kelvari::storage {

namespace stdfs = std::filesystem;

namespace {

std::int64_t now_us() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

std::string rfc3339_ms(std::int64_t us) {
  return fs::format_rfc3339(fs::Timestamp::from_micros(us), fs::Rfc3339Fraction::millis);
}

Status no_such_object(const std::string& bucket, const std::string& name) {
  return Status{StatusCode::not_found, "No such object: " + bucket + "/" + name};
}

// RFC 5987 encoding of the file name in the default Content-Disposition.
std::string encode_filename(const std::string& name) { return percent_encode(name, "!#$&+-.^_`|~"); }

using sql::ScopedStatement;
using sql::Statement;

// The order is shared by position: row_to_metadata reads these as columns 0 to 16 and
// commit_object binds them as ?1 to ?17. A column added or moved here must change in both places
// and in the VALUES list.
constexpr const char* kColumns =
    "bucket, name, file, size, generation, metageneration, time_created_us, updated_us, md5, content_type, "
    "cache_control, content_disposition, content_encoding, content_language, custom, download_tokens, owner_uid";

// `file` may be null when the caller has no use for the name of the contents file.
ObjectMetadata row_to_metadata(const Statement& s, std::string* file) {
  auto text = [&](int column) { return s.column_text(column); };
  ObjectMetadata m;
  m.bucket = text(0);
  m.name = text(1);
  if (file) *file = text(2);
  m.size = s.column_int(3);
  m.generation = s.column_int(4);
  m.metageneration = s.column_int(5);
  m.time_created_us = s.column_int(6);
  m.updated_us = s.column_int(7);
  m.md5_base64 = text(8);
  m.content_type = text(9);
  m.cache_control = text(10);
  m.content_disposition = text(11);
  m.content_encoding = text(12);
  m.content_language = text(13);
  // Parsing runs without exceptions: text that is not valid JSON gives a discarded value, which is
  // not an object, so the custom metadata just stays empty.
  auto custom = nlohmann::json::parse(text(14), nullptr, false);
  if (custom.is_object())
    for (auto& [k, v] : custom.items())
      if (v.is_string()) m.custom[k] = v.get<std::string>();
  m.download_tokens = text(15);
  m.owner_uid = text(16);
  return m;
}

// Streams a file through MD5 and measures it.
bool digest_file(const stdfs::path& p, std::string& md5, std::int64_t& size) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return false;
  Md5 h;
  char buf[64 * 1024];
  size = 0;
  while (in) {
    // The final read usually comes up short and sets the fail state, yet gcount still tells how
    // much arrived. A 100 KiB file is hashed as 65536 and then 36864 bytes; an empty file leaves
    // at once with size 0 and the MD5 of no data.
    in.read(buf, sizeof buf);
    std::streamsize n = in.gcount();
    if (n <= 0) break;
    h.update(std::string_view(buf, static_cast<size_t>(n)));
    size += n;
  }
  md5 = h.finish_base64();
  return true;
}

}  // namespace

nlohmann::json metadata_to_json(const ObjectMetadata& m) {
  nlohmann::json custom = nlohmann::json::object();
  for (const auto& [k, v] : m.custom) custom[k] = v;
  // The 64-bit numbers are sent as decimal strings, since clients that hold JSON numbers as
  // doubles cannot represent each whole value above 2^53.
  nlohmann::json j = {{"name", m.name},
                      {"bucket", m.bucket},
                      {"generation", std::to_string(m.generation)},
                      {"metageneration", std::to_string(m.metageneration)},
                      {"contentType", m.content_type},
                      {"timeCreated", rfc3339_ms(m.time_created_us)},
                      {"updated", rfc3339_ms(m.updated_us)},
                      {"size", std::to_string(m.size)},
                      {"md5Hash", m.md5_base64},
                      {"contentEncoding", m.content_encoding},
                      {"contentDisposition", m.content_disposition},
                      {"metadata", custom},
                      {"downloadTokens", m.download_tokens}};
  // These two keys are left out when empty, whereas the fields above are present even when they
  // are "".
  if (!m.cache_control.empty()) j["cacheControl"] = m.cache_control;
  if (!m.content_language.empty()) j["contentLanguage"] = m.content_language;
  return j;
}

// Merges a patch into m: a key that is absent leaves its field alone, null resets it and a string
// replaces it. Keys outside the table and "metadata" are ignored. On false, fields handled before
// the bad one have already changed, so the caller must drop m, as both callers do by returning
// without writing the row.
bool apply_patch(ObjectMetadata& m, const MetadataPatch& patch, std::string& error) {
  if (!patch.fields.is_object()) {
    error = "metadata must be a JSON object";
    return false;
  }
  struct Field {
    const char* key;
    std::string* target;
    const char* cleared;
  };
  // The third column is the value a null patch puts back, so a cleared contentType becomes
  // application/octet-stream and not an empty string.
  Field fields[] = {{"contentType", &m.content_type, "application/octet-stream"},
                    {"cacheControl", &m.cache_control, ""},
                    {"contentDisposition", &m.content_disposition, ""},
                    {"contentEncoding", &m.content_encoding, "identity"},
                    {"contentLanguage", &m.content_language, ""}};
  for (const auto& f : fields) {
    auto it = patch.fields.find(f.key);
    if (it == patch.fields.end()) continue;
    if (it->is_null()) {
      *f.target = f.cleared;
    } else if (it->is_string()) {
      *f.target = it->get<std::string>();
    } else {
      error = std::string(f.key) + " must be a string";
      return false;
    }
  }
  auto custom = patch.fields.find("metadata");
  if (custom != patch.fields.end()) {
    if (custom->is_null()) {
      m.custom.clear();
    } else if (custom->is_object()) {
      // Custom entries are merged key by key. Patching {"a":"x","c":"y"} with {"a":null,"b":3}
      // leaves {"b":"3","c":"y"}: null removes, and a value that is not a string is kept as its
      // JSON text.
      for (auto& [k, v] : custom->items()) {
        if (v.is_null()) m.custom.erase(k);
        else if (v.is_string()) m.custom[k] = v.get<std::string>();
        else m.custom[k] = v.dump();
      }
    } else {
      error = "metadata must be an object";
      return false;
    }
  }
  return true;
}

// The metadata database: prepared once at open (one that does not prepare fails the open) and
// used under the store's mutex.
struct ObjectStore::Database {
  // Declared before the statements, so it is destroyed after them and the connection outlives what
  // was prepared on it.
  sql::Connection db;
  Statement load, upsert, update_metadata, remove, names_under, list, bytes_owned;

  Status prepare_statements() {
    const std::string select = std::string("SELECT ") + kColumns + " FROM objects";
    // The parameter numbers must match the bind calls of the methods that use each statement. In
    // names_under an empty bucket matches every bucket. update_metadata leaves file, size,
    // generation, md5, tokens and owner untouched, because a metadata change does not alter the
    // contents.
    const std::pair<Statement*, std::string> all[] = {
        {&load, select + " WHERE bucket = ?1 AND name = ?2"},
        {&upsert, std::string("INSERT OR REPLACE INTO objects (") + kColumns +
                      ") VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17)"},
        {&update_metadata,
         "UPDATE objects SET metageneration = ?3, updated_us = ?4, content_type = ?5, cache_control = ?6, "
         "content_disposition = ?7, content_encoding = ?8, content_language = ?9, custom = ?10 "
         "WHERE bucket = ?1 AND name = ?2"},
        {&remove, "DELETE FROM objects WHERE bucket = ?1 AND name = ?2"},
        // substr comparison instead of LIKE, so '%' and '_' in names are plain characters.
        {&names_under, "SELECT bucket, name FROM objects WHERE (?1 = '' OR bucket = ?1) AND substr(name, 1, length(?2)) = ?2"},
        {&list, select + " WHERE bucket = ?1 AND substr(name, 1, length(?2)) = ?2 AND name > ?3 ORDER BY name"},
        {&bytes_owned, "SELECT COALESCE(SUM(size), 0) FROM objects WHERE owner_uid = ?1"},
    };
    for (const auto& [statement, text] : all) {
      auto prepared = db.prepare(text);
      if (!prepared) return prepared.error();
      *statement = std::move(prepared).value();
    }
    return Status::OK();
  }
};

ObjectStore::ObjectStore(std::unique_ptr<Database> db, stdfs::path objects_dir)
    : db_(std::move(db)), objects_dir_(std::move(objects_dir)) {}

ObjectStore::~ObjectStore() = default;

// Brings up the folder, the connection, the table and the statements in that order, and returns
// the first error, so a store that exists has all of its statements ready.
Result<std::shared_ptr<ObjectStore>> ObjectStore::open(const stdfs::path& data_dir) {
  std::error_code ec;
  stdfs::path objects = data_dir / "objects";
  stdfs::create_directories(objects, ec);
  if (ec) return Status{StatusCode::internal, "cannot create " + objects.string() + ": " + ec.message()};
  auto db = std::make_unique<Database>();
  auto connection = sql::Connection::open(data_dir / "storage.sqlite");
  if (!connection) return connection.error();
  db->db = std::move(connection).value();
  if (auto created = db->db.exec(
          "CREATE TABLE IF NOT EXISTS objects (bucket TEXT NOT NULL, name TEXT NOT NULL, file TEXT NOT NULL, "
          "size INTEGER NOT NULL, generation INTEGER NOT NULL, metageneration INTEGER NOT NULL, "
          "time_created_us INTEGER NOT NULL, updated_us INTEGER NOT NULL, md5 TEXT NOT NULL, "
          "content_type TEXT NOT NULL, cache_control TEXT NOT NULL, content_disposition TEXT NOT NULL, "
          "content_encoding TEXT NOT NULL, content_language TEXT NOT NULL, custom TEXT NOT NULL, "
          "download_tokens TEXT NOT NULL, owner_uid TEXT NOT NULL, PRIMARY KEY (bucket, name)); "
          "CREATE INDEX IF NOT EXISTS objects_by_owner ON objects (owner_uid)");
      !created)
    return created;
  // Preparing needs the objects table to exist, so this has to follow the CREATE statements.
  if (auto prepared = db->prepare_statements(); !prepared) return prepared;
  // Staged parts of uploads cut short by a previous stop: their sessions did not survive it.
  for (const auto& entry : stdfs::directory_iterator(objects, ec))
    if (entry.path().extension() == ".part") stdfs::remove(entry.path(), ec);
  return std::shared_ptr<ObjectStore>(new ObjectStore(std::move(db), objects));
}

// Totals the sizes of the owner's recorded objects. COALESCE turns the NULL sum of an owner
// without objects into 0; staged uploads have no row yet and do not count.
Result<std::int64_t> ObjectStore::bytes_owned_by(const std::string& owner_uid) const {
  std::lock_guard lock(mutex_);
  ScopedStatement s(db_->bytes_owned);
  s->bind(1, owner_uid);
  auto row = s->step();
  if (!row) return row.error();
  return *row ? s->column_int(0) : std::int64_t{0};
}

// The staged file lies in the objects folder itself, so the later rename stays within one
// directory. The .part extension is what open looks for when it clears leftovers, and committed
// files have none.
stdfs::path ObjectStore::staging_path() const { return objects_dir_ / (random_uuid() + ".part"); }

// Takes no lock, so that callers can look up a row and act on it under a single hold of mutex_. A
// failed query is an error, a missing row is an empty optional, and `file` is written only when a
// row was found.
Result<std::optional<ObjectMetadata>> ObjectStore::load(const std::string& bucket, const std::string& name,
                                                       std::string* file) const {
  ScopedStatement s(db_->load);
  s->bind(1, bucket).bind(2, name);
  auto row = s->step();
  if (!row) return row.error();
  if (!*row) return std::optional<ObjectMetadata>();
  return std::optional<ObjectMetadata>(row_to_metadata(*s, file));
}

// Turns a staged file into the current contents of an object. The lock is held from the lookup to
// the end, so two uploads to one name cannot both build on the same previous row.
Result<ObjectMetadata> ObjectStore::commit_object(ObjectMetadata m, const stdfs::path& staged, const MetadataPatch& patch) {
  std::string error;
  std::string old_file;
  std::lock_guard lock(mutex_);
  auto loaded = load(m.bucket, m.name, &old_file);
  if (!loaded) {
    std::error_code ec;
    stdfs::remove(staged, ec);
    return loaded.error();
  }
  const std::optional<ObjectMetadata>& existing = loaded.value();
  std::int64_t now = now_us();
  if (existing) {
    // Replacing an object keeps its creation time and its download tokens, so a token handed out
    // earlier still matches. The owner is not carried over; it is the one given with this upload.
    m.time_created_us = existing->time_created_us;
    m.download_tokens = existing->download_tokens;
  } else {
    m.time_created_us = now;
    m.download_tokens = random_uuid();
  }
  m.updated_us = now;
  // The generation is the current time in microseconds, but must grow with each upload even if the
  // clock stands still or goes back: with 1000 stored and a clock at 990, the new one is 1001.
  m.generation = existing && existing->generation >= now ? existing->generation + 1 : now;
  m.metageneration = 1;
  // The part after the last slash serves as the download name: "a/b.png" gives "b.png", and a name
  // without a slash is used whole.
  std::string last = m.name.substr(m.name.rfind('/') == std::string::npos ? 0 : m.name.rfind('/') + 1);
  m.content_disposition = "inline; filename*=utf-8''" + encode_filename(last);
  // Applied after the default disposition is set, so the uploader's own contentDisposition wins
  // over it.
  if (!apply_patch(m, patch, error)) {
    std::error_code ec;
    stdfs::remove(staged, ec);
    return Status{StatusCode::invalid_argument, error};
  }
  // Size and checksum are taken from the bytes on disk, not from anything the client declared.
  if (!digest_file(staged, m.md5_base64, m.size)) return Status{StatusCode::internal, "cannot read the uploaded data"};

  // A new random name means the previous contents are not overwritten; the old row keeps pointing
  // at an intact file until the upsert succeeds.
  std::string file = random_uuid();
  std::error_code ec;
  stdfs::rename(staged, objects_dir_ / file, ec);
  if (ec) {
    stdfs::remove(staged, ec);
    return Status{StatusCode::internal, "cannot store the object"};
  }
  nlohmann::json custom = nlohmann::json::object();
  for (const auto& [k, v] : m.custom) custom[k] = v;
  ScopedStatement s(db_->upsert);
  s->bind(1, m.bucket).bind(2, m.name).bind(3, file).bind(4, m.size).bind(5, m.generation).bind(6, m.metageneration);
  s->bind(7, m.time_created_us).bind(8, m.updated_us).bind(9, m.md5_base64).bind(10, m.content_type);
  s->bind(11, m.cache_control).bind(12, m.content_disposition).bind(13, m.content_encoding).bind(14, m.content_language);
  s->bind(15, custom.dump()).bind(16, m.download_tokens).bind(17, m.owner_uid);
  // Without a row nothing would refer to the new file, so it is removed. The previous row and its
  // file are still in place.
  if (auto recorded = s->run(); !recorded) {
    stdfs::remove(objects_dir_ / file, ec);
    return recorded.with_context("cannot record the object");
  }
  // The old contents go only once the new row is durable.
  if (existing && !old_file.empty()) stdfs::remove(objects_dir_ / old_file, ec);
  return m;
}

// The file at `source` is renamed into the store, not copied, so after success it no longer exists
// at that path. It should be on the same file system as the objects folder, because a rename does
// not cross file systems.
Result<ObjectMetadata> ObjectStore::put_file(const std::string& bucket, const std::string& name, const stdfs::path& source,
                                             const MetadataPatch& patch, const std::string& owner_uid) {
  ObjectMetadata m;
  m.bucket = bucket;
  m.name = name;
  m.owner_uid = owner_uid;
  return commit_object(std::move(m), source, patch);
}

Result<ObjectMetadata> ObjectStore::put_bytes(const std::string& bucket, const std::string& name, std::string_view bytes,
                                              const MetadataPatch& patch, const std::string& owner_uid) {
  stdfs::path staged = staging_path();
  {
    // The inner scope closes the stream before put_file hashes and renames the file.
    std::ofstream out(staged, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Flushing pushes buffered bytes out now, so a full disk shows in the stream state tested next
    // and not unnoticed in the destructor.
    out.flush();
    if (!out) {
      std::error_code ec;
      stdfs::remove(staged, ec);
      return Status{StatusCode::internal, "cannot write the uploaded data"};
    }
  }
  return put_file(bucket, name, staged, patch, owner_uid);
}

Result<std::optional<ObjectMetadata>> ObjectStore::metadata(const std::string& bucket, const std::string& name) const {
  std::lock_guard lock(mutex_);
  return load(bucket, name, nullptr);
}

Result<std::string> ObjectStore::read(const std::string& bucket, const std::string& name) const {
  std::string file;
  {
    // The lock covers only the row lookup; the contents are read after it is released, so a large
    // object does not hold up other calls.
    std::lock_guard lock(mutex_);
    auto found = load(bucket, name, &file);
    if (!found) return found.error();
    if (!found.value()) return no_such_object(bucket, name);
  }
  std::ifstream in(objects_dir_ / file, std::ios::binary);
  if (!in) return Status{StatusCode::internal, "object contents are missing"};
  std::ostringstream buf;
  buf << in.rdbuf();
  return buf.str();
}

// Load, merge and write happen under one lock, so two patches to the same object cannot overwrite
// each other's fields. A missing object is not_found and a malformed patch is invalid_argument,
// both before anything is written.
Result<ObjectMetadata> ObjectStore::update_metadata(const std::string& bucket, const std::string& name, const MetadataPatch& patch) {
  std::lock_guard lock(mutex_);
  auto found = load(bucket, name, nullptr);
  if (!found) return found.error();
  if (!found.value()) return no_such_object(bucket, name);
  ObjectMetadata& m = *found.value();
  std::string error;
  if (!apply_patch(m, patch, error)) return Status{StatusCode::invalid_argument, error};
  // Only the metageneration moves; the generation stays, as it identifies the contents.
  m.metageneration += 1;
  m.updated_us = now_us();
  nlohmann::json custom = nlohmann::json::object();
  for (const auto& [k, v] : m.custom) custom[k] = v;
  ScopedStatement s(db_->update_metadata);
  s->bind(1, bucket).bind(2, name).bind(3, m.metageneration).bind(4, m.updated_us).bind(5, m.content_type);
  s->bind(6, m.cache_control).bind(7, m.content_disposition).bind(8, m.content_encoding).bind(9, m.content_language);
  s->bind(10, custom.dump());
  if (auto updated = s->run(); !updated) return updated.with_context("cannot update metadata");
  return m;
}

// The row goes first and the file second. If deleting the file fails, the object is gone for
// readers all the same and only an unreferenced file remains, which is why that error is not
// reported.
Status ObjectStore::remove(const std::string& bucket, const std::string& name) {
  std::string file;
  {
    std::lock_guard lock(mutex_);
    auto found = load(bucket, name, &file);
    if (!found) return found.error();
    if (!found.value()) return no_such_object(bucket, name);
    ScopedStatement s(db_->remove);
    s->bind(1, bucket).bind(2, name);
    if (auto removed = s->run(); !removed) return removed.with_context("cannot delete");
  }
  std::error_code ec;
  stdfs::remove(objects_dir_ / file, ec);
  return Status::OK();
}

// Collects the matching names first and deletes them afterwards, because remove takes mutex_
// itself and must not be called while it is held here. It stops at the first real error, with the
// earlier names already deleted. An empty bucket means all buckets, and an empty prefix all names.
Status ObjectStore::remove_prefix(const std::string& bucket, const std::string& prefix) {
  std::vector<std::pair<std::string, std::string>> victims;
  {
    std::lock_guard lock(mutex_);
    ScopedStatement s(db_->names_under);
    s->bind(1, bucket).bind(2, prefix);
    while (true) {
      auto row = s->step();
      if (!row) return row.error();
      if (!*row) break;
      victims.emplace_back(s->column_text(0), s->column_text(1));
    }
  }
  for (const auto& [b, n] : victims) {
    Status st = remove(b, n);
    // The lock is free between collecting and deleting, so another call may have removed a name
    // already; that counts as done.
    if (!st.ok() && st.code() != StatusCode::not_found) return st;
  }
  return Status::OK();
}

// Lists names in order and, given a delimiter, folds deeper names into prefixes, much like
// folders. Items and distinct prefixes both count towards max_results; a limit outside 1 to 1000
// becomes 1000.
Result<ListResult> ObjectStore::list(const std::string& bucket, const std::string& prefix, const std::string& delimiter,
                                     const std::string& page_token, int max_results) const {
  ListResult out;
  if (max_results <= 0 || max_results > 1000) max_results = 1000;
  std::lock_guard lock(mutex_);
  ScopedStatement s(db_->list);
  // The token is a name, and the query returns only names after it; an empty token starts from the
  // beginning.
  s->bind(1, bucket).bind(2, prefix).bind(3, page_token);
  std::string last_prefix;
  int count = 0;
  std::string last_name;
  while (true) {
    auto row = s->step();
    if (!row) return row.error();
    if (!*row) break;
    ObjectMetadata m = row_to_metadata(*s, nullptr);
    // Checked once a further row has been fetched, so a page that ends exactly with the last row
    // carries no token.
    if (count >= max_results) {
      out.next_page_token = last_name;
      break;
    }
    // With prefix "a/" and delimiter "/", the name "a/b/c.png" leaves "b/c.png"; the cut is at 1,
    // so the entry is reported as prefix "a/b/".
    std::string rest = m.name.substr(prefix.size());
    size_t cut = delimiter.empty() ? std::string::npos : rest.find(delimiter);
    if (cut != std::string::npos) {
      std::string p = prefix + rest.substr(0, cut + delimiter.size());
      // Rows come sorted by name, so names sharing a prefix are adjacent and comparing with the
      // last one is enough to report it once per page.
      if (p != last_prefix) {
        out.prefixes.push_back(p);
        last_prefix = p;
        ++count;
      }
    } else {
      out.items.push_back(std::move(m));
      ++count;
    }
    // Read from the row again because m may have been moved into items.
    last_name = s->column_text(1);
  }
  return out;
}

}  // namespace kelvari::storage
