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

void write_file(const stdfs::path& file, const std::string& content) {
  stdfs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << content;
}

class StaticFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    base_ = stdfs::temp_directory_path() / ("kelvari-static-" + std::to_string(std::random_device{}()));
    web_ = base_ / "web";
    write_file(base_ / "secret.txt", "SECRET");
    write_file(web_ / "index.html", "<p>start</p>");
    write_file(web_ / "dashboard.html", "<p>dashboard</p>");
    write_file(web_ / "dashboard.txt", "payload");
    write_file(web_ / "manager/live.html", "<p>live</p>");
    write_file(web_ / "reports/index.html", "<p>reports</p>");
    write_file(web_ / "a!b.txt", "bang");
    write_file(web_ / "fonts/inter.bin2", std::string("wOF2\0\1\0\0", 8));
    write_file(web_ / "logo.svg", "<svg/>");
    write_file(web_ / "app.js", "export {}");
    write_file(web_ / "manifest.json", "{}");
    stdfs::create_symlink(base_ / "secret.txt", web_ / "link.txt");
    auto handler = make_static_handler(web_);
    ASSERT_TRUE(handler.ok());
    router_.set_fallback(std::move(handler.value()));
    auto server = Server::start(router_, {.host = "127.0.0.1", .port = 0, .threads = 1});
    ASSERT_TRUE(server.ok());
    server_ = std::move(server.value());
  }
  void TearDown() override {
    server_.reset();
    stdfs::remove_all(base_);
  }

  stdfs::path base_, web_;
  Router router_;
  std::unique_ptr<Server> server_;
};

TEST_F(StaticFilesTest, FallbacksAndContentTypes) {
  struct Case {
    const char* target;
    int status;
    const char* body;
    const char* type;
  };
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
    testing::TestClient client(server_->port());
    auto response = client.request("GET", c.target);
    EXPECT_EQ(response.status, c.status);
    EXPECT_EQ(response.body.find("SECRET"), std::string::npos);
    if (c.body) EXPECT_EQ(response.body, c.body);
    if (c.type) EXPECT_EQ(response.header("content-type"), c.type);
  }
}

TEST_F(StaticFilesTest, HeadHasNoBodyAndOtherMethodsAreRefused) {
  testing::TestClient client(server_->port());
  auto head = client.request("HEAD", "/dashboard");
  EXPECT_EQ(head.status, 200);
  EXPECT_EQ(head.header("content-length"), "16");
  EXPECT_TRUE(head.body.empty());
  EXPECT_EQ(client.request("POST", "/dashboard").status, 405);
}

TEST(StaticContentTypeTest, SignatureBeatsExtensionExceptSvg) {
  EXPECT_EQ(static_content_type("x.png", "\x89PNG\r\n\x1a\n...."), "image/png");
  EXPECT_EQ(static_content_type("x.svg", "\x89PNG\r\n\x1a\n...."), "image/svg+xml");
  EXPECT_EQ(static_content_type("sound.mp3", "ID3\x04"), "audio/mpeg");
  EXPECT_EQ(static_content_type("x.webp", std::string("RIFF\0\0\0\0WEBPVP8 ", 16)), "image/webp");
  EXPECT_EQ(static_content_type("favicon.ico", std::string("\0\0\1\0\1\0", 6)), "image/vnd.microsoft.icon");
  EXPECT_EQ(static_content_type("style.css", "body{}"), "text/css");
  EXPECT_EQ(static_content_type("dashboard", "<!doctype html>"), "text/html");
  EXPECT_EQ(static_content_type("data.unknown", "abc"), "text/html");
}

}  // namespace
}  // namespace kelvari::http
