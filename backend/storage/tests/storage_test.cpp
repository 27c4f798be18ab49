// Object store on a temporary data folder, the multipart parser, MD5, and the endpoints through
// StorageService::handle with signed tokens (rules included).
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <thread>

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
  ListResult l = store->list("b", "d/", "/", "", 100).value();
  EXPECT_EQ(l.prefixes, std::vector<std::string>{"d/x/"});
  ASSERT_EQ(l.items.size(), 1u);
  EXPECT_EQ(l.items[0].name, "d/2");
  ASSERT_TRUE(store->remove_prefix("b", "d/").ok());
  EXPECT_FALSE(store->metadata("b", "d/2").value());
  EXPECT_TRUE(store->metadata("b", "d%/3").value()) << "'%' is not a wildcard";
  EXPECT_EQ(store->remove("b", "nothing").code(), StatusCode::not_found);

  auto reopened = ObjectStore::open(dir.path);
  ASSERT_TRUE(reopened.ok());
}

// The start of a PNG file: what the content checks look at.
const std::string kPng = std::string("\x89PNG\r\n\x1a\n", 8) + "IHDR-and-the-rest";

class ServiceTest : public ::testing::Test {
 protected:
  ServiceTest(StorageLimits limits = {.bucket = "demo-kv.appspot.com"})
      : key_("0123456789abcdef0123456789abcdef"),
        tokens_(std::make_shared<auth::TokenVerifier>(auth::TokenKey::from_bytes(key_), "demo-kv")),
        service_(ObjectStore::open(dir_.path).value(), rules::storage_rules({}), tokens_, std::move(limits)) {}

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
                     "\"contentType\":\"image/png\"}\r\n--123456\r\nContent-Type: image/png\r\n\r\n" + kPng +
                     "\r\n--123456--";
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
  EXPECT_EQ(meta["size"], std::to_string(kPng.size()));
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
      EXPECT_EQ(r.body, kPng);
      EXPECT_EQ(r.headers.value_or("Content-Type"), "image/png");
      EXPECT_EQ(r.headers.value_or("X-Content-Type-Options"), "nosniff");
      EXPECT_EQ(r.headers.value_or("Content-Security-Policy"), "sandbox");
      EXPECT_FALSE(r.headers.value_or("Content-Disposition").starts_with("attachment")) << "a safe image shows inline";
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
  auto start = call("POST", "/v0/b/demo-kv.appspot.com/o", "name=orgs%2Fo1%2FteamGifts%2Fg1%2Fcontributions%2Fu1%2Fbig.bin", "{}",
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

  auto too_big = call("POST", "/v0/b/demo-kv.appspot.com/o", "name=orgs%2Fo1%2FteamGifts%2Fg1%2Fcontributions%2Fu1%2Fhuge.bin", "{}",
                      {{"X-Goog-Upload-Protocol", "resumable"}, {"X-Goog-Upload-Command", "start"},
                       {"X-Goog-Upload-Header-Content-Length", std::to_string(kMaxUploadBytes + 1)}, {"Authorization", auth}});
  EXPECT_EQ(too_big.status, 413);
  EXPECT_NE(too_big.body.find("50 Mo"), std::string::npos);
}

// A member's upload must never run as a page on the app's origin.
TEST_F(ServiceTest, UploadsThatCouldRunAsPagesAreRefusedOrServedAsDownloads) {
  const std::string auth = "Firebase " + token("u1", "o1");
  const std::string html = "<html><script>alert(document.cookie)</script></html>";
  const std::string svg = "<svg xmlns='http://www.w3.org/2000/svg' onload='alert(1)'/>";
  auto upload = [&](const std::string& name, const std::string& type, const std::string& bytes) {
    return call("POST", "/v0/b/demo-kv.appspot.com/o", "name=" + percent_encode(name, "-_.~"), bytes,
                {{"Content-Type", type}, {"Authorization", auth}});
  };
  const std::string avatar = "orgs/o1/users/u1/avatar/avatar_1.png";
  const std::string media = "orgs/o1/teamGifts/g1/contributions/u1/clip";
  struct Case {
    const char* what;
    std::string name, type, bytes;
    int status;
  };
  const Case cases[] = {
      {"a page as avatar", avatar, "text/html", html, 403},
      {"a page claiming to be a PNG", avatar, "image/png", html, 400},
      {"an SVG avatar", avatar, "image/svg+xml", svg, 400},
      {"a JPEG that is a PNG", avatar, "image/jpeg", kPng, 400},
      {"a PNG avatar", avatar, "image/png", kPng, 200},
      {"a page as team-gift media", media, "text/html; charset=utf-8", html, 400},
      {"a script as team-gift media", media, "text/javascript", html, 400},
      {"an SVG as team-gift media", media, "image/svg+xml", svg, 400},
      {"a video as team-gift media", media, "video/mp4", "....ftypisom", 200},
  };
  for (const auto& c : cases) EXPECT_EQ(upload(c.name, c.type, c.bytes).status, c.status) << c.what;

  auto download = [&](const std::string& name) {
    auto meta = nlohmann::json::parse(call("GET", "/v0/b/demo-kv.appspot.com/o/" + percent_encode(name, "-_.~"), "", {},
                                           {{"Authorization", auth}}).body);
    return call("GET", "/v0/b/demo-kv.appspot.com/o/" + percent_encode(name, "-_.~"),
                "alt=media&token=" + meta["downloadTokens"].get<std::string>());
  };
  http::Response video = download(media);
  EXPECT_EQ(video.headers.value_or("Content-Disposition"), "attachment") << "anything but a safe image downloads";
  EXPECT_EQ(video.headers.value_or("X-Content-Type-Options"), "nosniff");
  EXPECT_EQ(video.headers.value_or("Content-Security-Policy"), "sandbox");

  // Metadata updates cannot switch a stored file to a type that runs.
  auto patch = [&](const std::string& name, const std::string& body) {
    return call("PATCH", "/v0/b/demo-kv.appspot.com/o/" + percent_encode(name, "-_.~"), "", body,
                {{"Content-Type", "application/json"}, {"Authorization", auth}}).status;
  };
  EXPECT_EQ(patch(avatar, R"({"contentType":"text/html"})"), 403);
  EXPECT_EQ(patch(avatar, R"({"contentType":"image/svg+xml"})"), 400);
  EXPECT_EQ(patch(avatar, R"({"contentDisposition":"inline"})"), 200);
  EXPECT_EQ(patch(media, R"({"contentType":"text/html"})"), 400);
  EXPECT_EQ(patch(media, R"({"contentType":"application/xhtml+xml"})"), 400);
  EXPECT_EQ(patch(media, R"({"contentType":"image/png"})"), 400) << "the bytes are no PNG";
  EXPECT_EQ(patch(media, R"({"contentType":"video/webm"})"), 200);
  EXPECT_EQ(download(avatar).headers.value_or("Content-Type"), "image/png");
}

TEST_F(ServiceTest, OnlyTheConfiguredBucket) {
  const std::string auth = "Firebase " + token("u1", "o1");
  auto put = [&](const std::string& bucket) {
    return call("POST", "/v0/b/" + bucket + "/o", "name=orgs%2Fo1%2Fusers%2Fu1%2Favatar%2Fa.png", kPng,
                {{"Content-Type", "image/png"}, {"Authorization", auth}}).status;
  };
  EXPECT_EQ(put("demo-kv.appspot.com"), 200);
  EXPECT_EQ(put("any-other-bucket"), 404);
  EXPECT_EQ(call("GET", "/v0/b/elsewhere/o", "prefix=orgs%2Fo1%2F", {}, {{"Authorization", auth}}).status, 404);
}

class LimitedServiceTest : public ServiceTest {
 protected:
  LimitedServiceTest()
      : ServiceTest({.bucket = "demo-kv.appspot.com", .quota_bytes_per_person = 3 * 1024 * 1024,
                     .open_uploads_per_person = 2, .upload_idle_limit = std::chrono::minutes(60)}) {}
  http::Response put(const std::string& uid, const std::string& file, std::size_t size) {
    std::string bytes = kPng + std::string(size - kPng.size(), 'x');
    return call("POST", "/v0/b/demo-kv.appspot.com/o",
                "name=orgs%2Fo1%2FteamGifts%2Fg1%2Fcontributions%2F" + uid + "%2F" + file, bytes,
                {{"Content-Type", "image/png"}, {"Authorization", "Firebase " + token(uid, "o1")}});
  }
  http::Response start(const std::string& file, std::size_t size) {
    return call("POST", "/v0/b/demo-kv.appspot.com/o", "name=orgs%2Fo1%2FteamGifts%2Fg1%2Fcontributions%2Fu1%2F" + file,
                "{}", {{"X-Goog-Upload-Protocol", "resumable"}, {"X-Goog-Upload-Command", "start"},
                       {"X-Goog-Upload-Header-Content-Length", std::to_string(size)},
                       {"X-Goog-Upload-Header-Content-Type", "video/mp4"}, {"Authorization", "Firebase " + token("u1", "o1")}});
  }
};

TEST_F(LimitedServiceTest, EachPersonHasAQuota) {
  const std::size_t mb = 1024 * 1024;
  EXPECT_EQ(put("u1", "a.png", 2 * mb).status, 200);
  http::Response full = put("u1", "b.png", 2 * mb);
  EXPECT_EQ(full.status, 402) << "the SDK reads 402 as storage/quota-exceeded";
  EXPECT_NE(full.body.find("3 Mo par personne"), std::string::npos) << full.body;
  EXPECT_EQ(put("u1", "a.png", 2 * mb + 512 * 1024).status, 200) << "replacing one's own file frees its bytes";
  EXPECT_EQ(put("u2", "b.png", 2 * mb).status, 200) << "someone else's quota";
  EXPECT_EQ(start("big.mp4", 2 * mb).status, 402) << "a resumable upload announcing too much";
}

TEST_F(LimitedServiceTest, OpenUploadsPerPersonAreCapped) {
  EXPECT_EQ(start("1.mp4", 1000).status, 200);
  EXPECT_EQ(start("2.mp4", 1000).status, 200);
  http::Response third = start("3.mp4", 1000);
  EXPECT_EQ(third.status, 402);
  EXPECT_NE(third.body.find("envois en cours"), std::string::npos) << third.body;
}

TEST(StaleUploads, AreSweptWithTheirStagedBytes) {
  TempDir dir;
  const std::string key = "0123456789abcdef0123456789abcdef";
  auto tokens = std::make_shared<auth::TokenVerifier>(auth::TokenKey::from_bytes(key), "demo-kv");
  StorageService service(ObjectStore::open(dir.path).value(), rules::storage_rules({}), tokens,
                         {.bucket = "b", .upload_idle_limit = std::chrono::minutes(0)});
  auto now = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  std::string auth = "Firebase " + auth::sign_jwt({{"iss", "https://securetoken.google.com/demo-kv"}, {"aud", "demo-kv"},
                                                  {"sub", "u1"}, {"iat", now}, {"exp", now + 3600}, {"orgId", "o1"}},
                                                 key);
  auto request = [&](std::string query, std::vector<std::pair<std::string, std::string>> headers) {
    http::Request r;
    r.method = "POST";
    r.raw_path = "/v0/b/b/o";
    r.raw_query = query;
    r.query = http::QueryParams::parse(query);
    r.body = "{}";
    for (auto& [k, v] : headers) r.headers.add(k, v);
    r.headers.add("Authorization", auth);
    return service.handle(r);
  };
  auto started = request("name=orgs%2Fo1%2FteamGifts%2Fg1%2Fcontributions%2Fu1%2Fx.mp4",
                         {{"X-Goog-Upload-Protocol", "resumable"}, {"X-Goog-Upload-Command", "start"},
                          {"X-Goog-Upload-Header-Content-Type", "video/mp4"}});
  ASSERT_EQ(started.status, 200) << started.body;
  std::string url = started.headers.value_or("X-Goog-Upload-URL");
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(request(url.substr(url.find('?') + 1), {{"X-Goog-Upload-Command", "query"}}).status, 404);
  std::size_t staged = 0;
  for (const auto& entry : stdfs::recursive_directory_iterator(dir.path)) staged += entry.path().extension() == ".part";
  EXPECT_EQ(staged, 0u);
}

TEST_F(ServiceTest, RefusesMalformedNames) {
  for (std::string raw : {"/v0/b/x/o/a%2F%2Fb", "/v0/b/x/o/a%2F..%2Fb", "/v0/b/x/o/%2Fa", "/v0/b/x/o/a%00b"})
    EXPECT_EQ(call("GET", raw, "").status, 400) << raw;
}

}  // namespace
}  // namespace kelvari::storage
