// The HTTP server over real loopback sockets: routing, CORS, malformed input, body limits,
// asynchronous and streamed responses, pipelining.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <filesystem>
#include <condition_variable>
#include <future>
#include <thread>

#include "http/server.h"
#include "http/tests/test_client.h"

namespace kelvari::http {
namespace {

using testing::TestClient;

// Each route gets a number that its handler writes to hit, so the table can tell which of several
// overlapping patterns matched.
TEST(RouterTest, PatternsPrefixesAndMethods) {
  Router router;
  int hit = 0;
  // The handlers ignore their exchange, which is why the loop can call them with a null one.
  auto mark = [&hit](int n) { return [&hit, n](const std::shared_ptr<Exchange>&) { hit = n; }; };
  router.add("GET", "/a/{id}/b", mark(1));
  router.add("POST", "/fn/{project}/{region}/{name}", mark(2));
  router.add("*", "/rest/{tail=**}", mark(3));
  router.add_prefix("PUT", "/v0/b/", mark(4));
  router.add("GET", "/exact", mark(5));
  router.add("GET", "/any/**", mark(6));

  struct Case {
    const char* method;
    const char* path;
    int route;  // 0: none
    // True when the path fits a route but only for another method, as with POST on "/a/1/b".
    bool mismatch;
    const char* param;
    const char* value;
  };
  // The rows pin the edges of matching: {id} needs a non-empty segment, so "/a//b" finds nothing,
  // while {tail=**} also accepts none and gives "". Captures are decoded, so "x/y%2Fz" arrives as
  // "x/y/z". A trailing slash makes "/exact/" a different path, and a query after "?" does not
  // disturb a prefix match.
  const Case cases[] = {
      {"GET", "/a/x%20y/b", 1, false, "id", "x y"},
      {"GET", "/a//b", 0, false, nullptr, nullptr},
      {"POST", "/a/1/b", 0, true, nullptr, nullptr},
      {"POST", "/fn/demo/europe-west1/send", 2, false, "name", "send"},
      {"POST", "/fn/demo/europe-west1", 0, false, nullptr, nullptr},
      {"DELETE", "/rest/x/y%2Fz", 3, false, "tail", "x/y/z"},
      {"GET", "/rest", 3, false, "tail", ""},
      {"PUT", "/v0/b/bucket/o?x", 4, false, nullptr, nullptr},
      {"GET", "/exact/", 0, false, nullptr, nullptr},
      {"GET", "/exact", 5, false, nullptr, nullptr},
      {"GET", "/any", 6, false, nullptr, nullptr},
      {"GET", "/nothing", 0, false, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.path);
    auto match = router.match(c.method, c.path);
    // Reset for each row, so a missing handler leaves 0 and not the previous row's number.
    hit = 0;
    if (match.handler) (*match.handler)(nullptr);
    EXPECT_EQ(hit, c.route);
    EXPECT_EQ(match.method_mismatch, c.mismatch);
    if (c.param) EXPECT_EQ(match.params[c.param], c.value);
  }
}

// The decoder never fails: it keeps escapes it can't read as they are and replaces bytes that are
// not UTF-8.
TEST(PercentDecodeTest, DecodesAndReplacesInvalidUtf8) {
  EXPECT_EQ(percent_decode("/a%21b"), "/a!b");
  EXPECT_EQ(percent_decode("%e2%82%ac"), "\xE2\x82\xAC");
  // 0xFF can't occur in UTF-8, so it becomes U+FFFD, whose encoding is EF BF BD.
  EXPECT_EQ(percent_decode("%ff"), "\xEF\xBF\xBD");
  EXPECT_EQ(percent_decode("100%"), "100%");
  EXPECT_EQ(percent_decode("%zz"), "%zz");
  // "+" means a space only when the second argument asks for it; in a path it is an ordinary
  // character.
  EXPECT_EQ(percent_decode("a+b", true), "a b");
  EXPECT_EQ(percent_decode("a+b"), "a+b");
  auto query = QueryParams::parse("a=1&b=x%20y&a=2&flag&=v");
  // A repeated name keeps all its values in the order sent, and a name without "=" still counts as
  // present.
  EXPECT_EQ(query.all("a"), (std::vector<std::string>{"1", "2"}));
  EXPECT_EQ(query.get("b"), "x y");
  EXPECT_TRUE(query.has("flag"));
}

// Runs each form through both decoders. They differ in two ways: strict refuses broken escapes
// that lenient keeps as text, and strict passes through raw bytes that lenient replaces with
// U+FFFD.
TEST(FormDecodeTest, StrictModeRefusesWhatLenientModeKeeps) {
  struct Case {
    const char* form;
    const char* lenient_a;      // the value of "a" when decoded leniently
    const char* strict_a;       // nullptr: the strict decoder refuses the form
    const char* strict_error;   // part of its message
  };
  // "%4" is cut off by the end of the form and "%zz" has the wrong digits, and the two must give
  // different messages. In the last row the empty pieces between "&" are skipped and "a" is
  // present with an empty value.
  const Case cases[] = {
      {"a=x+y%21", "x y!", "x y!", nullptr},
      {"a=%ff", "\xEF\xBF\xBD", "\xff", nullptr},  // strict keeps the bytes as sent
      {"a=100%", "100%", nullptr, "truncated"},
      {"a=%4", "%4", nullptr, "truncated"},
      {"a=%zz", "%zz", nullptr, "bad percent escape"},
      {"%zz=1&a=2", "2", nullptr, "bad percent escape"},  // names are checked too
      {"&&a=&b", "", "", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.form);
    EXPECT_EQ(QueryParams::parse(c.form).get("a"), c.lenient_a);
    auto strict = QueryParams::parse_strict(c.form);
    if (c.strict_a) {
      // ASSERT stops the test here, because reading a value from a failed result below would make
      // no sense.
      ASSERT_TRUE(strict.ok()) << strict.error().message();
      EXPECT_EQ(strict->get("a"), c.strict_a);
    } else {
      ASSERT_FALSE(strict.ok());
      EXPECT_EQ(strict.error().code(), StatusCode::invalid_argument);
      EXPECT_NE(strict.error().message().find(c.strict_error), std::string::npos) << strict.error().message();
    }
  }
}

// A server with a few routes used by the tests below.
class ServerTest : public ::testing::Test {
 protected:
  // Registers one route per behaviour under test and then starts the server. Port 0 lets the
  // system pick a free port, so test runs don't collide; port() tells which one it was.
  void SetUp() override {
    router_.add("GET", "/hello", [](const std::shared_ptr<Exchange>& ex) {
      ex->respond(200, "hello " + ex->request().query.get("name").value_or("?"), "text/plain");
    });
    // The limit is small so that the tests can sit exactly on it: 1024 bytes pass and 1025 don't.
    router_.add("POST", "/echo", [](const std::shared_ptr<Exchange>& ex) {
      ex->respond(200, ex->request().body, "application/octet-stream");
    }, RouteOptions{.max_body_bytes = 1024});
    // Answers with the size instead of the body, so that bodies of several MiB need not travel
    // back.
    router_.add("POST", "/photo", [](const std::shared_ptr<Exchange>& ex) {
      ex->respond(200, std::to_string(ex->request().body.size()), "text/plain");
    }, RouteOptions{.max_body_bytes = 4 * 1024 * 1024});
    router_.add("GET", "/later", [this](const std::shared_ptr<Exchange>& ex) {
      // The thread holds its own shared_ptr, which keeps the exchange alive after the handler has
      // returned.
      std::thread([ex] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ex->respond(200, "late", "text/plain");
      }).detach();
    });
    // Returns without answering and keeps no reference to the exchange; the tests expect the
    // client to get a 500 and not to wait forever.
    router_.add("GET", "/forgotten", [](const std::shared_ptr<Exchange>&) {});
    router_.add("GET", "/throws", [](const std::shared_ptr<Exchange>&) {
      throw std::runtime_error("boom");
    });
    router_.add("GET", "/stream", [this](const std::shared_ptr<Exchange>& ex) {
      // The stream is started and its close callback registered before stream_ is published, so a
      // test that sees the pointer can write at once.
      ex->start_stream(200, {});
      // A promise can be fulfilled only once, so a test may open this route only once.
      ex->on_close([this] { closed_.set_value(); });
      std::lock_guard lock(mutex_);
      stream_ = ex;
    });
    auto server = Server::start(router_, {.host = "127.0.0.1", .port = 0, .threads = 2});
    ASSERT_TRUE(server.ok()) << server.error().message();
    server_ = std::move(server.value());
  }
  // The handlers use mutex_, stream_ and closed_, which are destroyed before server_ because they
  // are declared after it. The server is therefore stopped here, while they still exist. A test
  // may have stopped it already, so stop() has to bear a second call.
  void TearDown() override {
    if (server_) server_->stop();
  }
  std::uint16_t port() const { return server_->port(); }

  // The /stream handler hands its exchange over from a server thread: give it up to a second.
  std::shared_ptr<Exchange> wait_for_stream() {
    for (int i = 0; i < 100; ++i) {
      {
        // The inner block releases the lock before the sleep; otherwise the handler could hardly
        // get in to store the stream.
        std::lock_guard lock(mutex_);
        if (stream_) return stream_;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return nullptr;
  }

  Router router_;
  std::unique_ptr<Server> server_;
  std::mutex mutex_;
  std::shared_ptr<Exchange> stream_;
  std::promise<void> closed_;
};

// All three requests use one client, so the later ones succeed only if the server really kept the
// connection open.
TEST_F(ServerTest, AnswersKeepAliveRequestsOnOneConnection) {
  TestClient client(port());
  for (const char* name : {"a", "b%20c"}) {
    auto response = client.request("GET", std::string("/hello?name=") + name);
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.header("connection"), "keep-alive");
  }
  EXPECT_EQ(client.request("GET", "/hello?name=b%20c").body, "hello b c");
}

// Covers the statuses that come from the server itself as well as body sizes on both sides of each
// limit.
TEST_F(ServerTest, ErrorsForUnknownRoutesBodiesAndHandlers) {
  struct Case {
    const char* method;
    const char* target;
    std::string body;
    int status;
  };
  // 1025 * 1024 is 1,049,600 bytes, just above 1 MiB (1,048,576), so that row fails if a general
  // default still applied to the route. The row with 4 MiB plus one byte exceeds the route's own
  // limit by the smallest possible amount.
  const Case cases[] = {
      {"GET", "/missing", "", 404},
      {"DELETE", "/hello", "", 405},
      {"POST", "/echo", std::string(1025, 'x'), 413},
      {"POST", "/echo", std::string(1024, 'x'), 200},
      // The route's limit holds, not the parser's own default of 1 MiB.
      {"POST", "/photo", std::string(1025 * 1024, 'x'), 200},
      {"POST", "/photo", std::string(3 * 1024 * 1024, 'x'), 200},
      {"POST", "/photo", std::string(4 * 1024 * 1024 + 1, 'x'), 413},
      {"GET", "/forgotten", "", 500},
      {"GET", "/throws", "", 500},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    // A new connection per row keeps an error in one row from affecting the next.
    TestClient client(port());
    auto response = client.request(c.method, c.target, c.body);
    EXPECT_EQ(response.status, c.status);
    if (c.status == 200 && std::string(c.target) == "/echo") EXPECT_EQ(response.body, c.body);
    if (c.status == 200 && std::string(c.target) == "/photo") EXPECT_EQ(response.body, std::to_string(c.body.size()));
    if (c.status == 413) EXPECT_NE(response.body.find("too large"), std::string::npos) << response.body;
  }
}

// Without a Content-Length the server can't know the size in advance. Each chunk of 800 bytes is
// below the 1024 limit, and only the sum of 1600 exceeds it, so the limit has to be applied to the
// running total.
TEST_F(ServerTest, ChunkedBodyBeyondLimitIs413) {
  TestClient client(port());
  std::string chunk(800, 'y');
  char size[16];
  // Chunk sizes are written in hex: 800 becomes "320".
  std::snprintf(size, sizeof size, "%zx", chunk.size());
  std::string raw = "POST /echo HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: chunked\r\n\r\n";
  raw += std::string(size) + "\r\n" + chunk + "\r\n" + size + "\r\n" + chunk + "\r\n0\r\n\r\n";
  ASSERT_TRUE(client.send(raw));
  EXPECT_EQ(client.read_response().status, 413);
}

TEST_F(ServerTest, MalformedRequestsGet400AndTheServerLivesOn) {
  struct Case {
    const char* name;
    std::string raw;
    int status;
  };
  // The binary row passes its length of 7 explicitly, since a string built from the bare literal
  // would end at the leading zero byte. The row with two lengths guards against the server and a
  // proxy in front of it disagreeing on where the request ends.
  const Case cases[] = {
      {"garbage", "HELLO\r\n\r\n", 400},
      {"binary", std::string("\x00\x01\x02\r\n\r\n", 7), 400},
      {"bad header line", "GET /hello HTTP/1.1\r\nno colon here\r\n\r\n", 400},
      {"absolute form", "GET http://example.com/hello HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", 400},
      {"bad content length", "POST /echo HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: abc\r\n\r\n", 400},
      {"two lengths", "POST /echo HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\nab", 400},
      {"bad chunk", "POST /echo HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", 400},
      {"bad version", "GET /hello HTTP/9\r\n\r\n", 400},
      {"huge headers", "GET /hello HTTP/1.1\r\nX: " + std::string(70000, 'a') + "\r\n\r\n", 431},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestClient client(port());
    ASSERT_TRUE(client.send(c.raw));
    // Reading up to the close also checks that the server ends the connection, as it can't know
    // where a next request would begin after malformed input.
    std::string answer = client.read_until_close();
    // Twelve characters are "HTTP/1.1 " plus the three digits of the status.
    EXPECT_EQ(answer.substr(0, 12), "HTTP/1.1 " + std::to_string(c.status)) << answer.substr(0, 200);
    EXPECT_NE(answer.find("\"message\""), std::string::npos);
  }
  EXPECT_EQ(TestClient(port()).request("GET", "/hello").status, 200);
}

// A client that sends Expect: 100-continue holds its body back until the server agrees, so two
// responses arrive for one request: the interim 100 and then the real answer.
TEST_F(ServerTest, ExpectContinueGetsInterimResponse) {
  TestClient client(port());
  ASSERT_TRUE(client.send("POST /echo HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 3\r\nExpect: 100-continue\r\n\r\n"));
  // The pause lets the server see the headers alone. If the body arrived with them, it could
  // reasonably skip the interim response.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_TRUE(client.send("abc"));
  EXPECT_EQ(client.read_response().status, 100);
  auto response = client.read_response();
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(response.body, "abc");
}

// HTTP/1.1 requires answers in request order. The second request could be answered at once, but
// the first takes 50 ms, so the server has to hold the second answer back.
TEST_F(ServerTest, PipelinedRequestsAnswerInOrderEvenWhenTheFirstIsLate) {
  TestClient client(port());
  ASSERT_TRUE(client.send("GET /later HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\nGET /hello?name=2 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
  EXPECT_EQ(client.read_response().body, "late");
  EXPECT_EQ(client.read_response().body, "hello 2");
}

TEST_F(ServerTest, StreamsChunksFromOtherThreadsAndNoticesTheGonePeer) {
  TestClient client(port());
  ASSERT_TRUE(client.send("GET /stream HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
  // Reads only the status and headers; the body stays open and is read chunk by chunk.
  EXPECT_EQ(client.read_stream_head(), 200);
  std::shared_ptr<Exchange> stream = wait_for_stream();
  ASSERT_TRUE(stream);
  std::thread writer([stream] { stream->write("first"); });
  // Joined before reading, so the write has returned and its order against the second one is
  // fixed.
  writer.join();
  EXPECT_EQ(client.read_chunk(), "first");
  // Six letters and a four-byte character make 10 bytes; they have to arrive as one unchanged
  // chunk.
  EXPECT_TRUE(stream->write(std::string("second\xF0\x9F\x98\x80", 10)));
  EXPECT_EQ(client.read_chunk(), std::string("second\xF0\x9F\x98\x80", 10));

  client.close();
  // The callback may already have run by now. The promise keeps its result, so taking the future
  // late loses nothing.
  auto closed = closed_.get_future();
  EXPECT_EQ(closed.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  EXPECT_FALSE(stream->is_open());
  // Writing to a closed stream reports false and does not throw, which is how a producer learns
  // that it can stop.
  EXPECT_FALSE(stream->write("late"));
}

// end() finishes the response but not the connection: the client sees the end of the chunks and
// then sends a normal request over the same socket.
TEST_F(ServerTest, EndedStreamLeavesTheConnectionReusable) {
  TestClient client(port());
  ASSERT_TRUE(client.send("GET /stream HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
  EXPECT_EQ(client.read_stream_head(), 200);
  std::shared_ptr<Exchange> stream = wait_for_stream();
  ASSERT_TRUE(stream);
  stream->write("only");
  stream->end();
  EXPECT_FALSE(stream->write("after end"));
  EXPECT_EQ(client.read_chunk(), "only");
  // The closing chunk of length zero is reported as nullopt, which sets it apart from a chunk with
  // data.
  EXPECT_EQ(client.read_chunk(), std::nullopt);
  EXPECT_TRUE(client.stream_done());
  EXPECT_EQ(client.request("GET", "/hello?name=again").body, "hello again");
}

// The client stays connected, so here the close callback can only be due to stop().
TEST_F(ServerTest, StopClosesOpenStreams) {
  TestClient client(port());
  ASSERT_TRUE(client.send("GET /stream HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
  EXPECT_EQ(client.read_stream_head(), 200);
  server_->stop();
  auto closed = closed_.get_future();
  EXPECT_EQ(closed.wait_for(std::chrono::seconds(5)), std::future_status::ready);
}

// Each origin is tried with a preflight and with a normal request. The app's own scheme and plain
// http on loopback names are allowed with any port; everything else in the table gets 403 for
// both.
TEST_F(ServerTest, CorsPreflightsAndResponseHeaders) {
  struct Case {
    std::string origin;
    bool allowed;
  };
  // The refused rows are near misses: allowed names used as a prefix of a longer host, a port with
  // a letter in it, https instead of http on loopback. They fail if the check compares only the
  // beginning of the origin.
  const Case cases[] = {
      {"kelvari://app", true},
      {"http://127.0.0.1:5173", true},
      {"http://127.0.0.1", true},
      {"http://localhost:3000", true},
      {"http://[::1]:8080", true},
      {"http://127.0.0.1:" + std::to_string(port()), true},
      {"https://evil.example", false},
      {"http://127.0.0.1.evil.example", false},
      {"http://localhost:3000.evil.example", false},
      {"http://127.0.0.1:80x", false},
      {"https://127.0.0.1:5173", false},
      {"kelvari://app.evil", false},
      {"null", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.origin);
    TestClient client(port());
    auto preflight = client.request("OPTIONS", "/hello", "",
                                    {{"Origin", c.origin},
                                     {"Access-Control-Request-Method", "POST"},
                                     {"Access-Control-Request-Headers", "authorization,content-type,x-goog-api-client"}});
    auto normal = client.request("GET", "/hello", "", {{"Origin", c.origin}});
    if (c.allowed) {
      EXPECT_EQ(preflight.status, 204);
      // The origin itself is echoed because browsers reject "*" when credentials are allowed.
      EXPECT_EQ(preflight.header("access-control-allow-origin"), c.origin);
      EXPECT_EQ(preflight.header("access-control-allow-credentials"), "true");
      EXPECT_EQ(preflight.header("access-control-allow-headers"), "authorization,content-type,x-goog-api-client");
      // The method list is not limited to the route: "/hello" has only GET, yet PATCH is listed.
      EXPECT_NE(preflight.header("access-control-allow-methods").find("PATCH"), std::string::npos);
      EXPECT_EQ(normal.status, 200);
      EXPECT_EQ(normal.header("access-control-allow-origin"), c.origin);
      EXPECT_EQ(normal.header("access-control-allow-credentials"), "true");
      EXPECT_NE(normal.header("access-control-expose-headers").find("X-Goog-Upload-URL"), std::string::npos);
    } else {
      EXPECT_EQ(preflight.status, 403);
      EXPECT_FALSE(preflight.has_header("access-control-allow-origin"));
      // A foreign origin is refused outright. Leaving out the CORS headers would only hide the
      // answer from the page; the request would still have been carried out.
      EXPECT_EQ(normal.status, 403);
      EXPECT_FALSE(normal.has_header("access-control-allow-origin"));
    }
  }
  // No Origin (same-origin navigation, tools): no CORS headers, request served.
  auto plain = TestClient(port()).request("GET", "/hello");
  EXPECT_EQ(plain.status, 200);
  EXPECT_FALSE(plain.has_header("access-control-allow-origin"));
}

// DNS rebinding: a page on a foreign name resolving to 127.0.0.1 sends that name as Host and
// its own origin. Only loopback names and the configured ones are answered.
TEST(HostAllowListTest, HostsAndOriginsTheServerAnswers) {
  Router router;
  router.add("GET", "/hello", [](const std::shared_ptr<Exchange>& ex) { ex->respond(200, "hi", "text/plain"); });
  // The configured name is in mixed case on purpose: the table uses it in other cases and with a
  // port, and both have to match.
  auto server = Server::start(router, {.host = "127.0.0.1", .port = 0, .allowed_hosts = {"Kelvari.example.org"}});
  ASSERT_TRUE(server.ok());
  const std::string port = std::to_string(server.value()->port());
  struct Case {
    std::string host;
    std::string origin;  // "" = none
    int status;
  };
  // A foreign Host gives 421 and a foreign Origin with a good Host gives 403. When both are
  // foreign, the Host decides, so that row expects 421. The https row is refused for localhost
  // although the configured name is accepted with https.
  const Case cases[] = {
      {"127.0.0.1:" + port, "", 200},
      {"localhost:" + port, "", 200},
      {"[::1]:" + port, "", 200},
      {"localhost", "http://localhost:" + port, 200},
      {"kelvari.example.org", "https://kelvari.example.org", 200},
      {"KELVARI.example.org:443", "http://kelvari.example.org:8000", 200},
      {"rebind.attacker.example:" + port, "", 421},
      {"rebind.attacker.example:" + port, "http://rebind.attacker.example:" + port, 421},
      {"127.0.0.1.attacker.example", "", 421},
      {"localhost:80x", "", 421},
      // The origin a page of the attacker's name has, whatever Host it manages to send.
      {"127.0.0.1:" + port, "http://rebind.attacker.example:" + port, 403},
      {"127.0.0.1:" + port, "https://localhost:" + port, 403},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.host + " / " + c.origin);
    TestClient client(server.value()->port());
    // Written by hand so that the row controls the Host header completely.
    std::string raw = "GET /hello HTTP/1.1\r\nHost: " + c.host + "\r\n";
    if (!c.origin.empty()) raw += "Origin: " + c.origin + "\r\n";
    ASSERT_TRUE(client.send(raw + "\r\n"));
    auto response = client.read_response();
    EXPECT_EQ(response.status, c.status);
    if (c.status != 200) EXPECT_FALSE(response.has_header("access-control-allow-origin"));
  }
}

// A server with short time limits and few connections, and a route that keeps its answer open.
class ConnectionLimitsTest : public ::testing::Test {
 protected:
  // Each test passes only the limits it is about; the host is set here so that the server stays on
  // loopback. Routes are registered before the start.
  void start(ServerOptions options) {
    router_.add("GET", "/hello", [](const std::shared_ptr<Exchange>& ex) { ex->respond(200, "hi", "text/plain"); });
    router_.add("POST", "/echo", [](const std::shared_ptr<Exchange>& ex) {
      ex->respond(200, ex->request().body, "text/plain");
    });
    router_.add("GET", "/hold", [this](const std::shared_ptr<Exchange>& ex) {
      std::lock_guard lock(mutex_);
      // Storing the exchange keeps its request unanswered and its connection busy. If it were
      // dropped, the request would be over at once, as with "/forgotten" above.
      held_.push_back(ex);
    });
    options.host = "127.0.0.1";
    auto server = Server::start(router_, options);
    ASSERT_TRUE(server.ok());
    server_ = std::move(server.value());
  }
  // Stops the server while mutex_ and held_, which the "/hold" handler uses, still exist.
  void TearDown() override {
    if (server_) server_->stop();
  }
  std::uint16_t port() const { return server_->port(); }

  Router router_;
  std::unique_ptr<Server> server_;
  std::mutex mutex_;
  std::vector<std::shared_ptr<Exchange>> held_;
};

// Separates two kinds of waiting. A request without its final blank line runs into the header
// timeout and gets a 408, while a connection that has sent nothing has no request to answer and is
// just closed.
TEST_F(ConnectionLimitsTest, HalfSentAndIdleConnectionsAreClosed) {
  start({.idle_timeout = std::chrono::milliseconds(300), .header_timeout = std::chrono::milliseconds(300)});
  TestClient half(port()), idle(port());
  ASSERT_TRUE(half.send("GET /hello HTTP/1.1\r\nHost: 127.0.0.1\r\n"));
  std::string answer = half.read_until_close();
  EXPECT_EQ(answer.substr(0, 12), "HTTP/1.1 408") << answer;
  EXPECT_EQ(idle.read_until_close(), "") << "an idle connection closes without a word";
  // A connection in use is not idle: a request answered at once, then again after a pause
  // shorter than the idle timeout.
  TestClient busy(port());
  EXPECT_EQ(busy.request("GET", "/hello").status, 200);
  // 150 ms is half the idle timeout, which leaves room for slow machines on both sides.
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  EXPECT_EQ(busy.request("GET", "/hello").status, 200);
}

// The limit applies to the gap between bytes, not to the whole body. Pieces arrive every 200 ms,
// below the 300 ms allowed, so the body may take twice the timeout in total.
TEST_F(ConnectionLimitsTest, ABodyMayTakeLongButNotStop) {
  start({.body_timeout = std::chrono::milliseconds(300)});
  TestClient slow(port());
  ASSERT_TRUE(slow.send("POST /echo HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 9\r\n\r\n"));
  for (const char* piece : {"abc", "def", "ghi"}) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ASSERT_TRUE(slow.send(piece));
  }
  auto done = slow.read_response();
  EXPECT_EQ(done.status, 200) << "600 ms in all, never 300 ms without a byte";
  EXPECT_EQ(done.body, "abcdefghi");

  TestClient stopped(port());
  // Only three of the nine announced bytes are sent, so the server waits for more until the
  // timeout ends the request.
  ASSERT_TRUE(stopped.send("POST /echo HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 9\r\n\r\nabc"));
  EXPECT_EQ(stopped.read_until_close().substr(0, 12), "HTTP/1.1 408");
}

// Ten unfinished requests compete for four places, so the server has to close older ones to let
// newer ones in. The normal request at the end has to be served by the same rule.
TEST_F(ConnectionLimitsTest, AtTheCapTheLongestWaitingConnectionMakesRoom) {
  start({.max_connections = 4});
  std::vector<std::unique_ptr<TestClient>> half_sent;
  for (int i = 0; i < 10; ++i) {
    half_sent.push_back(std::make_unique<TestClient>(port()));
    ASSERT_TRUE(half_sent.back()->send("GET /hello HTTP/1.1\r\nHost: 127.0.0.1\r\n"));
  }
  // Answered well before the half-sent requests' header timeout (10 s) could make room.
  EXPECT_EQ(TestClient(port(), std::chrono::seconds(5)).request("GET", "/hello").status, 200);
  // The evicted connection gets no bytes at all, not a 408, since it did not time out.
  EXPECT_EQ(half_sent.front()->read_until_close(), "") << "the oldest half-sent request made room";
}

// The counterpart of the test above: connections with a running request can't be evicted, so the
// newcomer is turned away with a 503.
TEST_F(ConnectionLimitsTest, WhenEveryConnectionIsBusyANewOneIsRefusedClearly) {
  start({.max_connections = 2});
  TestClient a(port()), b(port());
  ASSERT_TRUE(a.send("GET /hold HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
  ASSERT_TRUE(b.send("GET /hold HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
  // Waits until both handlers have run. Until then a connection may still count as waiting and
  // could be closed to make room, which would spoil the test.
  for (int i = 0; i < 100; ++i) {
    {
      std::lock_guard lock(mutex_);
      if (held_.size() == 2) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  TestClient refused(port());
  // This client sends nothing; the refusal comes on connecting, before any request.
  std::string answer = refused.read_until_close();
  EXPECT_EQ(answer.substr(0, 12), "HTTP/1.1 503") << answer;
  EXPECT_NE(answer.find("too many connections"), std::string::npos);
  // The held answers still go out.
  {
    // held_ is filled by server threads, so it is read under the same lock.
    std::lock_guard lock(mutex_);
    for (auto& ex : held_) ex->respond(200, "done", "text/plain");
  }
  EXPECT_EQ(a.read_response().body, "done");
}

// An embedding app starts other processes (the web engine's helpers): they must not inherit
// the listening socket or client connections.
TEST_F(ServerTest, SocketsAreCloseOnExec) {
  TestClient client(port());
  // A completed request proves that the connection has been accepted, so its socket is in the list
  // read next. The client must stay open until the loop is done.
  ASSERT_EQ(client.request("GET", "/hello").status, 200);
  int server_sockets = 0;
  // Linux lists the open descriptors of the process here, one entry per number.
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    int fd = std::stoi(entry.path().filename().string());
    sockaddr_in local{};
    socklen_t length = sizeof local;
    // Files, pipes and other descriptors make getsockname fail, and sockets that are not IPv4 are
    // no concern of this test.
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) != 0 || local.sin_family != AF_INET) continue;
    if (ntohs(local.sin_port) != port()) continue;  // the test client's own socket has another port
    ++server_sockets;
    // An accepted socket does not inherit the flag from the listener, so both have to be checked.
    EXPECT_TRUE(::fcntl(fd, F_GETFD) & FD_CLOEXEC) << "fd " << fd;
  }
  EXPECT_EQ(server_sockets, 2);  // the listener and the accepted connection
}

// A failed start has to come back as an error result, not as a server that never answers.
TEST(ServerStartTest, ReportsAnOccupiedPort) {
  Router router;
  auto first = Server::start(router, {.host = "127.0.0.1", .port = 0});
  ASSERT_TRUE(first.ok());
  // The first server is still running, so its port is certain to be taken.
  auto second = Server::start(router, {.host = "127.0.0.1", .port = first.value()->port()});
  ASSERT_FALSE(second.ok());
  EXPECT_EQ(second.error().code(), StatusCode::unavailable);
  // The ".invalid" domain is reserved and never resolves, so this fails on any network.
  auto bad_host = Server::start(router, {.host = "no-such-host.invalid", .port = 0});
  EXPECT_FALSE(bad_host.ok());
}

}  // namespace
}  // namespace kelvari::http
