// Static hosting: route fallbacks, content types, and requests that try to leave the folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "http/server.h"
#include "http/static_files.h"
#include "http/tests/test_client.h"

namespace kelvari::http {
namespace {
namespace stdfs = std::filesystem;

// Opening the stream truncates the file, so a second call replaces the content; the revalidation
// test relies on this. The temporary stream closes at the end of its statement, so the bytes are
// written out before the function returns.
void write_file(const stdfs::path& file, const std::string& content) {
  stdfs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << content;
}

// Gives each test its own folder tree and its own running server, so a test may rewrite files
// without affecting the next one.
class StaticFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    base_ = stdfs::temp_directory_path() / ("kelvari-static-" + std::to_string(std::random_device{}()));
    web_ = base_ / "web";
    // Sits beside web_, not in it, so a response that contains SECRET has escaped the served
    // folder.
    write_file(base_ / "secret.txt", "SECRET");
    write_file(web_ / "index.html", "<p>start</p>");
    write_file(web_ / "dashboard.html", "<p>dashboard</p>");
    write_file(web_ / "dashboard.txt", "payload");
    write_file(web_ / "manager/live.html", "<p>live</p>");
    write_file(web_ / "reports/index.html", "<p>reports</p>");
    write_file(web_ / "a!b.txt", "bang");
    // The length is explicit because the literal contains NUL bytes; without it the string would
    // end after wOF2.
    write_file(web_ / "fonts/inter.bin2", std::string("wOF2\0\1\0\0", 8));
    write_file(web_ / "logo.svg", "<svg/>");
    write_file(web_ / "app.js", "export {}");
    write_file(web_ / "manifest.json", "{}");
    // A link inside the folder whose target lies outside it. A request for /link.txt is expected
    // to give the start page, not the target's content.
    stdfs::create_symlink(base_ / "secret.txt", web_ / "link.txt");
    // A build's hashed asset with both precompressed copies, one with only gzip, and the list.
    write_file(web_ / "assets/app-Ab12Cd34.js", "plain js");
    write_file(web_ / "assets/app-Ab12Cd34.js.br", "brotli js");
    write_file(web_ / "assets/app-Ab12Cd34.js.gz", "gzip js");
    write_file(web_ / "assets/style-Zz99Yy88.css", "plain css");
    write_file(web_ / "assets/style-Zz99Yy88.css.gz", "gzip css");
    write_file(web_ / "index.html.br", "brotli start");
    // One path per line, relative to web_. The cache test expects the long-lived header for a path
    // named here and no-cache for the others it asks for.
    write_file(web_ / kImmutableListName, "assets/app-Ab12Cd34.js\nassets/style-Zz99Yy88.css\n");
    auto handler = make_static_handler(web_);
    // A fatal failure here leaves SetUp and skips the test body, so value() is not called on a
    // failed result. TearDown still runs.
    ASSERT_TRUE(handler.ok());
    router_.set_fallback(std::move(handler.value()));
    // Port 0 lets the system pick a free port, so parallel runs do not collide; the tests ask
    // server_->port() for the real one.
    auto server = Server::start(router_, {.host = "127.0.0.1", .port = 0, .threads = 1});
    ASSERT_TRUE(server.ok());
    server_ = std::move(server.value());
  }
  void TearDown() override {
    // The server is destroyed before its folder is deleted, so it does not outlive the files it
    // serves.
    server_.reset();
    stdfs::remove_all(base_);
  }

  stdfs::path base_, web_;
  // Declared before server_ and therefore destroyed after it, whichever way the fixture ends.
  Router router_;
  std::unique_ptr<Server> server_;
};

TEST_F(StaticFilesTest, FallbacksAndContentTypes) {
  struct Case {
    const char* target;
    int status;
    // For body and type, nullptr means the value is not compared; the status and the search for
    // SECRET apply to each case.
    const char* body;
    const char* type;
  };
  // A path without an extension finds its page: /dashboard gives dashboard.html and /reports gives
  // reports/index.html. An unknown path such as /manager/unknown gets the start page with 200, not
  // 404. Escapes are decoded before the path is judged: %21 becomes "!" and finds a!b.txt, while
  // %2e%2e becomes ".." and is refused with 400, as is an encoded NUL. An absolute-looking path
  // such as //etc/passwd stays within the folder, finds nothing there and ends on the start page.
  const Case cases[] = {
      {"/", 200, "<p>start</p>", "text/html"},
      {"/index.html", 200, "<p>start</p>", "text/html"},
      {"/dashboard", 200, "<p>dashboard</p>", "text/html"},
      {"/dashboard?x=1#frag", 200, "<p>dashboard</p>", "text/html"},
      {"/dashboard.txt", 200, "payload", "text/plain"},
      {"/manager/live", 200, "<p>live</p>", "text/html"},
      {"/manager/unknown", 200, "<p>start</p>", "text/html"},
      {"/reports", 200, "<p>reports</p>", "text/html"},
      {"/a%21b.txt", 200, "bang", "text/plain"},
      {"/a!b.txt", 200, "bang", "text/plain"},
      {"/fonts/inter.bin2", 200, nullptr, "font/woff2"},
      {"/logo.svg", 200, "<svg/>", "image/svg+xml"},
      {"/app.js", 200, "export {}", "text/javascript"},
      {"/manifest.json", 200, "{}", "application/json"},
      {"/nowhere", 200, "<p>start</p>", "text/html"},
      // Attempts to leave the folder: refused, or end on the start page, never the secret.
      {"/../secret.txt", 400, nullptr, nullptr},
      {"/%2e%2e/secret.txt", 400, nullptr, nullptr},
      {"/..%2fsecret.txt", 400, nullptr, nullptr},
      {"/manager/..%2F..%2Fsecret.txt", 400, nullptr, nullptr},
      {"/%2E%2E%5Csecret.txt", 400, nullptr, nullptr},
      {"//etc/passwd", 200, "<p>start</p>", "text/html"},
      {"/%2Fetc%2Fpasswd", 200, "<p>start</p>", "text/html"},
      {"/link.txt", 200, "<p>start</p>", nullptr},
      {"/secret.txt%00.html", 400, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    // A new connection per case, so no case depends on whether the server kept the connection open
    // after an earlier 400.
    testing::TestClient client(server_->port());
    auto response = client.request("GET", c.target);
    EXPECT_EQ(response.status, c.status);
    EXPECT_EQ(response.body.find("SECRET"), std::string::npos);
    if (c.body) EXPECT_EQ(response.body, c.body);
    if (c.type) EXPECT_EQ(response.header("content-type"), c.type);
  }
}

// Content-Length must be that of the GET body: <p>dashboard</p> is 3 + 9 + 4 = 16 bytes. The
// client reads no body after HEAD, so body bytes sent by mistake would be parsed as the start of
// the POST's response on the same connection.
TEST_F(StaticFilesTest, HeadHasNoBodyAndOtherMethodsAreRefused) {
  testing::TestClient client(server_->port());
  auto head = client.request("HEAD", "/dashboard");
  EXPECT_EQ(head.status, 200);
  EXPECT_EQ(head.header("content-length"), "16");
  EXPECT_TRUE(head.body.empty());
  EXPECT_EQ(client.request("POST", "/dashboard").status, 405);
}

TEST_F(StaticFilesTest, PrecompressedCopiesFollowAcceptEncoding) {
  struct Case {
    const char* target;
    const char* accept_encoding;  // nullptr: no header
    const char* body;
    const char* coding;  // "" when sent plain
  };
  // With equal weights Brotli wins, whatever the order in the header. In "br;q=0.5, gzip" the
  // missing weight of gzip counts as 1, so gzip wins. A coding named with q=0 is excluded even
  // when "*" would admit it, and an unreadable weight rules its coding out. A copy must also
  // exist: the stylesheet has no .br file, so "br" alone gets the plain one. /nowhere falls back
  // to the start page and uses that page's Brotli copy.
  const Case cases[] = {
      {"/assets/app-Ab12Cd34.js", "gzip, deflate, br, zstd", "brotli js", "br"},
      {"/assets/app-Ab12Cd34.js", "gzip, deflate", "gzip js", "gzip"},
      {"/assets/app-Ab12Cd34.js", "br;q=0.5, gzip", "gzip js", "gzip"},
      {"/assets/app-Ab12Cd34.js", "BR", "brotli js", "br"},
      {"/assets/app-Ab12Cd34.js", "*", "brotli js", "br"},
      {"/assets/app-Ab12Cd34.js", "*, br;q=0", "gzip js", "gzip"},
      {"/assets/app-Ab12Cd34.js", "br;q=0, gzip;q=0", "plain js", ""},
      {"/assets/app-Ab12Cd34.js", "identity", "plain js", ""},
      {"/assets/app-Ab12Cd34.js", nullptr, "plain js", ""},
      {"/assets/app-Ab12Cd34.js", "br;q=nonsense", "plain js", ""},
      {"/assets/style-Zz99Yy88.css", "br, gzip", "gzip css", "gzip"},
      {"/assets/style-Zz99Yy88.css", "br", "plain css", ""},
      {"/", "br", "brotli start", "br"},
      {"/nowhere", "br", "brotli start", "br"},
      {"/dashboard", "br, gzip", "<p>dashboard</p>", ""},
  };
  for (const Case& c : cases) {
    // The null check is needed because a null pointer must not be appended to a string.
    SCOPED_TRACE(std::string(c.target) + " / " + (c.accept_encoding ? c.accept_encoding : "none"));
    testing::TestClient client(server_->port());
    std::vector<std::pair<std::string, std::string>> headers;
    if (c.accept_encoding) headers.emplace_back("Accept-Encoding", c.accept_encoding);
    auto response = client.request("GET", c.target, {}, headers);
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.body, c.body);
    // header() gives an empty string for a missing header, so an empty coding also checks that a
    // plain answer declares none.
    EXPECT_EQ(response.header("content-encoding"), c.coding);
    // The type is the plain file's, whichever copy goes out.
    const std::string type = response.header("content-type");
    EXPECT_TRUE(type == "text/javascript" || type == "text/css" || type == "text/html") << type;
  }
  testing::TestClient client(server_->port());
  // Vary is expected even on a plain answer to a request without Accept-Encoding, because a cache
  // must know that other copies exist. The dashboard has no copies and so no Vary.
  EXPECT_EQ(client.request("GET", "/assets/app-Ab12Cd34.js").header("vary"), "Accept-Encoding");
  EXPECT_FALSE(client.request("GET", "/dashboard").has_header("vary"));
}

TEST_F(StaticFilesTest, HashedFilesAreImmutableAndDocumentsRevalidate) {
  testing::TestClient client(server_->port());
  const auto asset = client.request("GET", "/assets/app-Ab12Cd34.js", {}, {{"Accept-Encoding", "br"}});
  EXPECT_EQ(asset.header("cache-control"), kImmutableCacheControl);
  // The last target looks hashed but is neither listed nor present, so it gets the start page. If
  // that answer were marked immutable, a browser would keep the page under the asset's name.
  for (const char* target : {"/", "/dashboard", "/logo.svg", "/assets/unlisted-Ab12Cd34.js"}) {
    SCOPED_TRACE(target);
    EXPECT_EQ(client.request("GET", target).header("cache-control"), "no-cache");
  }

  // Revalidation: the ETag of what was sent, 304 without a body when it still matches.
  const auto page = client.request("GET", "/dashboard");
  const std::string etag = page.header("etag");
  // Stops here on a missing tag, since the requests below would otherwise compare nothing.
  ASSERT_FALSE(etag.empty());
  const auto same = client.request("GET", "/dashboard", {}, {{"If-None-Match", etag}});
  EXPECT_EQ(same.status, 304);
  EXPECT_TRUE(same.body.empty());
  EXPECT_EQ(same.header("etag"), etag);
  // If-None-Match uses weak comparison, so a W/ prefix does not prevent a match. The next request
  // shows that one matching tag in a list is enough.
  EXPECT_EQ(client.request("GET", "/dashboard", {}, {{"If-None-Match", "W/" + etag}}).status, 304);
  EXPECT_EQ(client.request("GET", "/dashboard", {}, {{"If-None-Match", "\"other\", " + etag}}).status, 304);
  EXPECT_EQ(client.request("GET", "/dashboard", {}, {{"If-None-Match", "\"other\""}}).status, 200);
  // Each copy has its own tag: a browser holding the gzip copy does not get 304 for Brotli.
  const auto gzip = client.request("GET", "/assets/app-Ab12Cd34.js", {}, {{"Accept-Encoding", "gzip"}});
  EXPECT_NE(gzip.header("etag"), asset.header("etag"));
  EXPECT_EQ(client.request("GET", "/assets/app-Ab12Cd34.js", {},
                           {{"Accept-Encoding", "br"}, {"If-None-Match", gzip.header("etag")}})
                .status,
            200);
  // A changed file gets a new tag.
  write_file(web_ / "dashboard.html", "<p>dashboard, changed</p>");
  // Moves the time five seconds ahead, so it differs from the first version's even where file
  // times are coarse.
  stdfs::last_write_time(web_ / "dashboard.html", stdfs::file_time_type::clock::now() + std::chrono::seconds(5));
  const auto changed = client.request("GET", "/dashboard", {}, {{"If-None-Match", etag}});
  EXPECT_EQ(changed.status, 200);
  EXPECT_EQ(changed.body, "<p>dashboard, changed</p>");
}

// Calls the function directly, without a server. PNG bytes decide the type of x.png, but the same
// bytes named x.svg stay image/svg+xml. Content without a known signature falls to the extension,
// as with style.css, and an unknown extension ends at text/html.
TEST(StaticContentTypeTest, SignatureBeatsExtensionExceptSvg) {
  EXPECT_EQ(static_content_type("x.png", "\x89PNG\r\n\x1a\n...."), "image/png");
  EXPECT_EQ(static_content_type("x.svg", "\x89PNG\r\n\x1a\n...."), "image/svg+xml");
  EXPECT_EQ(static_content_type("sound.mp3", "ID3\x04"), "audio/mpeg");
  // RIFF, four NUL size bytes, WEBP and "VP8 " make 16 bytes; the explicit length keeps the NULs
  // from cutting the string short.
  EXPECT_EQ(static_content_type("x.webp", std::string("RIFF\0\0\0\0WEBPVP8 ", 16)), "image/webp");
  EXPECT_EQ(static_content_type("favicon.ico", std::string("\0\0\1\0\1\0", 6)), "image/vnd.microsoft.icon");
  EXPECT_EQ(static_content_type("style.css", "body{}"), "text/css");
  EXPECT_EQ(static_content_type("dashboard", "<!doctype html>"), "text/html");
  EXPECT_EQ(static_content_type("data.unknown", "abc"), "text/html");
}

}  // namespace
}  // namespace kelvari::http
