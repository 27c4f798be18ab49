// Object store on a temporary data folder, the multipart parser, MD5, and the endpoints through
// StorageService::handle with signed tokens (rules included).
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <random>

#include "auth/jwt.h"
#include "rules/catalog.h"
#include "storage/md5.h"
#include "storage/multipart.h"
#include "storage/percent_encode.h"
#include "storage/storage_service.h"

namespace kelvari::storage {
namespace {

namespace stdfs = std::filesystem;

class TempDir {
 public:
  TempDir() {
    std::random_device rd;
    path = stdfs::temp_directory_path() / ("kelvari-storage-" + std::to_string(rd()) + std::to_string(rd()));
    stdfs::create_directories(path);
  }
  ~TempDir() {
    std::error_code ec;
    stdfs::remove_all(path, ec);
  }
  stdfs::path path;
};

TEST(Md5, KnownDigests) {
  EXPECT_EQ(md5_base64(""), "1B2M2Y8AsgTpgAmY7PhCfg==");
  EXPECT_EQ(md5_base64("abcd"), "4vxxTEcn7pOV8yTNLn8zHw==");
  EXPECT_EQ(md5_base64(std::string(1000, 'a')), "yr5F3MmuW2a6hmAMymuLqA==");
}

TEST(PercentEncode, KeepsOnlyLettersDigitsAndTheGivenPunctuation) {
  struct Case {
    std::string text;
    std::string keep;
    std::string expected;
  };
  const Case cases[] = {
    {"photo 1.png", "-_.~", "photo%201.png"},
    {"a/b?c=d&e", "-_.~", "a%2Fb%3Fc%3Dd%26e"},
    {"r\u00e9sum\u00e9.pdf", "!#$&+-.^_`|~", "r%C3%A9sum%C3%A9.pdf"},
    {std::string("a\0b\r\nc", 6), "!#$&+-.^_`|~", "a%00b%0D%0Ac"},  // never raw in a header
    {"", "-", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(kelvari::storage::percent_encode(c.text, c.keep), c.expected) << c.text;
}

TEST(Multipart, ParsesTheSdkBody) {
  std::string body =
      "--62385254626031776655140904438122\r\nContent-Type: application/json; charset=utf-8\r\n\r\n"
      "{\"name\":\"a/b.png\",\"contentType\":\"image/png\"}\r\n"
      "--62385254626031776655140904438122\r\nContent-Type: image/png\r\n\r\n"
      "\x89PNG\r\n--not-a-boundary\r\n"
      "--62385254626031776655140904438122--";
  std::string type = "multipart/related; boundary=62385254626031776655140904438122";
  auto parts = parse_multipart(body, boundary_of(type));
  ASSERT_TRUE(parts);
  EXPECT_EQ(parts->metadata_json, "{\"name\":\"a/b.png\",\"contentType\":\"image/png\"}");
  EXPECT_EQ(parts->content_type, "image/png");
  EXPECT_EQ(parts->data, "\x89PNG\r\n--not-a-boundary");
  for (std::string bad : {std::string(""), std::string("--x\r\n\r\n{}"), body.substr(0, body.size() - 40)})
    EXPECT_FALSE(parse_multipart(bad, "62385254626031776655140904438122")) << bad;
}

TEST(ObjectStore, KeepsContentsUnderGeneratedNames) {
  TempDir dir;
  auto store = ObjectStore::open(dir.path).value();
  MetadataPatch patch;
  patch.fields = {{"contentType", "image/png"}, {"cacheControl", "public, max-age=31536000"}, {"metadata", {{"k", "v"}}}};
  auto first = store->put_bytes("b", "../../etc/passwd", "abcd", patch, "u1");
  ASSERT_TRUE(first.ok());
  EXPECT_EQ(first->md5_base64, "4vxxTEcn7pOV8yTNLn8zHw==");
  EXPECT_EQ(first->size, 4);
  EXPECT_EQ(first->content_type, "image/png");
  EXPECT_EQ(first->cache_control, "public, max-age=31536000");
  EXPECT_FALSE(first->download_tokens.empty());
  EXPECT_FALSE(stdfs::exists(dir.path / "etc"));
  for (const auto& e : stdfs::directory_iterator(dir.path / "objects")) EXPECT_EQ(e.path().filename().string().size(), 36u);

  // Replacing keeps the token; reads see the new contents.
  auto second = store->put_bytes("b", "../../etc/passwd", "xyz", {}, "u1");
  ASSERT_TRUE(second.ok());
  EXPECT_EQ(second->download_tokens, first->download_tokens);
  EXPECT_EQ(store->read("b", "../../etc/passwd").value(), "xyz");
  EXPECT_EQ(std::distance(stdfs::directory_iterator(dir.path / "objects"), {}), 1);

  ASSERT_TRUE(store->put_bytes("b", "d/x/1", "1", {}, "u1").ok());
  ASSERT_TRUE(store->put_bytes("b", "d/2", "2", {}, "u1").ok());
  ASSERT_TRUE(store->put_bytes("b", "d%/3", "3", {}, "u1").ok());
  ListResult l = store->list("b", "d/", "/", "", 100);
  EXPECT_EQ(l.prefixes, std::vector<std::string>{"d/x/"});
  ASSERT_EQ(l.items.size(), 1u);
  EXPECT_EQ(l.items[0].name, "d/2");
  ASSERT_TRUE(store->remove_prefix("b", "d/").ok());
  EXPECT_FALSE(store->metadata("b", "d/2"));
  EXPECT_TRUE(store->metadata("b", "d%/3")) << "'%' is not a wildcard";
  EXPECT_EQ(store->remove("b", "nothing").error().code, "not_found");

  auto reopened = ObjectStore::open(dir.path);
  ASSERT_TRUE(reopened.ok());
}

class ServiceTest : public ::testing::Test {
 protected:
  ServiceTest()
      : key_("0123456789abcdef0123456789abcdef"),
        tokens_(std::make_shared<auth::TokenVerifier>(auth::TokenKey::from_bytes(key_), "demo-kv")),
        service_(ObjectStore::open(dir_.path).value(), rules::storage_rules({}), tokens_) {}

  std::string token(const std::string& uid, const std::string& org) {
    auto now = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    return auth::sign_jwt({{"iss", "https://securetoken.google.com/demo-kv"}, {"aud", "demo-kv"}, {"sub", uid},
                           {"iat", now}, {"exp", now + 3600}, {"orgId", org}},
                          key_);
  }
  http::Response call(std::string method, std::string raw_path, std::string query, std::string body = {},
                      std::vector<std::pair<std::string, std::string>> headers = {}) {
    http::Request r;
    r.method = std::move(method);
    r.raw_path = std::move(raw_path);
    r.path = http::percent_decode(r.raw_path);
    r.raw_query = query;
    r.query = http::QueryParams::parse(query);
    r.body = std::move(body);
    for (auto& [k, v] : headers) r.headers.add(k, v);
    return service_.handle(r);
  }

  TempDir dir_;
  std::string key_;
  std::shared_ptr<auth::TokenVerifier> tokens_;
  StorageService service_;
};

const std::string kAvatar = "/v0/b/demo-kv.appspot.com/o/orgs%2Fo1%2Fusers%2Fu1%2Favatar%2Favatar_1.png";

TEST_F(ServiceTest, UploadDownloadByTokenAndRefusals) {
  std::string boundary = "123456";
  std::string body = "--123456\r\nContent-Type: application/json; charset=utf-8\r\n\r\n"
                     "{\"name\":\"orgs/o1/users/u1/avatar/avatar_1.png\",\"cacheControl\":\"public, max-age=31536000\","
                     "\"contentType\":\"image/png\"}\r\n--123456\r\nContent-Type: image/png\r\n\r\nPNG!\r\n--123456--";
  auto multipart = [&](const std::string& uid) {
    return call("POST", "/v0/b/demo-kv.appspot.com/o", "name=orgs%2Fo1%2Fusers%2Fu1%2Favatar%2Favatar_1.png", body,
                {{"X-Goog-Upload-Protocol", "multipart"},
                 {"Content-Type", "multipart/related; boundary=" + boundary},
                 {"Authorization", "Firebase " + token(uid, "o1")}});
  };
  EXPECT_EQ(multipart("u2").status, 403);
  http::Response up = multipart("u1");
  ASSERT_EQ(up.status, 200) << up.body;
  auto meta = nlohmann::json::parse(up.body);
  EXPECT_EQ(meta["contentType"], "image/png");
  EXPECT_EQ(meta["cacheControl"], "public, max-age=31536000");
  EXPECT_EQ(meta["size"], "4");
  std::string dl_token = meta["downloadTokens"];

  struct Case {
    std::string query;
    std::string auth;
    int status;
  };
  const Case cases[] = {
      {"alt=media&token=" + dl_token, "", 200},        // an <img> without sign-in
      {"alt=media&token=wrong", "", 403},
      {"alt=media", "", 401},                          // no token, no sign-in
      {"alt=media", "Bearer " + token("u9", "o1"), 200},  // a member of the organisation
      {"alt=media", "Bearer " + token("u9", "o2"), 403},  // another organisation
      {"", "Bearer " + token("u1", "o1"), 200},
      {"", "Bearer not-a-token", 401},
  };
  for (const auto& c : cases) {
    std::vector<std::pair<std::string, std::string>> h;
    if (!c.auth.empty()) h.emplace_back("Authorization", c.auth);
    http::Response r = call("GET", kAvatar, c.query, {}, h);
    EXPECT_EQ(r.status, c.status) << c.query << " " << c.auth;
    if (c.status == 200 && c.query.starts_with("alt=media")) {
      EXPECT_EQ(r.body, "PNG!");
      EXPECT_EQ(r.headers.value_or("Content-Type"), "image/png");
    }
  }
  EXPECT_EQ(call("GET", "/v0/b/demo-kv.appspot.com/o/orgs%2Fo1%2Fusers%2Fu1%2Favatar%2Fnone.png", "", {},
                 {{"Authorization", "Bearer " + token("u1", "o1")}}).status, 404);
  EXPECT_EQ(call("DELETE", kAvatar, "", {}, {{"Authorization", "Bearer " + token("u2", "o1")}}).status, 403);
  EXPECT_EQ(call("DELETE", kAvatar, "", {}, {{"Authorization", "Bearer " + token("u1", "o1")}}).status, 204);
  EXPECT_EQ(call("GET", kAvatar, "alt=media&token=" + dl_token).status, 404);
}

TEST_F(ServiceTest, ResumableUploadInChunksAndTheSizeLimit) {
  std::string auth = "Firebase " + token("u1", "o1");
  std::string content(600 * 1024, 'x');
  auto start = call("POST", "/v0/b/demo-kv.appspot.com/o", "name=orgs%2Fo1%2Fusers%2Fu1%2Favatar%2Fbig.bin", "{}",
                    {{"X-Goog-Upload-Protocol", "resumable"}, {"X-Goog-Upload-Command", "start"},
                     {"X-Goog-Upload-Header-Content-Length", std::to_string(content.size())},
                     {"X-Goog-Upload-Header-Content-Type", "application/octet-stream"}, {"Authorization", auth},
                     {"Host", "127.0.0.1:9199"}});
  ASSERT_EQ(start.status, 200) << start.body;
  std::string url = start.headers.value_or("X-Goog-Upload-URL");
  ASSERT_TRUE(url.starts_with("http://127.0.0.1:9199/v0/b/demo-kv.appspot.com/o?")) << url;
  std::string query = url.substr(url.find('?') + 1);

  auto chunk = [&](std::string cmd, size_t offset, size_t size, std::string who) {
    return call("POST", "/v0/b/demo-kv.appspot.com/o", query, content.substr(offset, size),
                {{"X-Goog-Upload-Command", cmd}, {"X-Goog-Upload-Offset", std::to_string(offset)}, {"Authorization", who}});
  };
  EXPECT_EQ(chunk("upload", 0, 262144, "Firebase " + token("u2", "o1")).status, 403) << "another user's session";
  auto first = chunk("upload", 0, 262144, auth);
  EXPECT_EQ(first.headers.value_or("X-Goog-Upload-Status"), "active");
  EXPECT_EQ(chunk("upload", 1, 10, auth).status, 400) << "wrong offset";
  auto q = call("POST", "/v0/b/demo-kv.appspot.com/o", query, "", {{"X-Goog-Upload-Command", "query"}, {"Authorization", auth}});
  EXPECT_EQ(q.headers.value_or("X-Goog-Upload-Size-Received"), "262144");
  auto last = chunk("upload, finalize", 262144, content.size() - 262144, auth);
  ASSERT_EQ(last.status, 200) << last.body;
  EXPECT_EQ(last.headers.value_or("X-Goog-Upload-Status"), "final");
  EXPECT_EQ(nlohmann::json::parse(last.body)["size"], std::to_string(content.size()));

  auto too_big = call("POST", "/v0/b/demo-kv.appspot.com/o", "name=orgs%2Fo1%2Fusers%2Fu1%2Favatar%2Fhuge.bin", "{}",
                      {{"X-Goog-Upload-Protocol", "resumable"}, {"X-Goog-Upload-Command", "start"},
                       {"X-Goog-Upload-Header-Content-Length", std::to_string(kMaxUploadBytes + 1)}, {"Authorization", auth}});
  EXPECT_EQ(too_big.status, 413);
  EXPECT_NE(too_big.body.find("50 Mo"), std::string::npos);
}

TEST_F(ServiceTest, RefusesMalformedNames) {
  for (std::string raw : {"/v0/b/x/o/a%2F%2Fb", "/v0/b/x/o/a%2F..%2Fb", "/v0/b/x/o/%2Fa", "/v0/b/x/o/a%00b"})
    EXPECT_EQ(call("GET", raw, "").status, 400) << raw;
}

}  // namespace
}  // namespace kelvari::storage
