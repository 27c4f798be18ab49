// The channel as the browser client drives it: handshake, forward POSTs, back-channel GETs in
// streaming and long-poll mode, acknowledgement, termination. Time is driven by hand.
#include <gtest/gtest.h>

#include "channel_service.h"

namespace kelvari::firestore::webchannel {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// Plays the client's end of a GET: written bytes go through a FrameReader and each chunk it yields
// is parsed as one list of arrays. Setting gone makes write return false, as a dropped connection
// would, and nothing is recorded then.
class RecordingSink : public BackChannelSink {
 public:
  bool write(std::string bytes) override {
    if (gone) return false;
    for (auto& chunk : reader.feed(bytes)) arrays.push_back(json::parse(chunk));
    // Counts calls, not arrays: one write that carries three arrays adds 1, which is what the
    // held-output test measures.
    ++writes;
    return true;
  }
  void finish() override { finished = true; }

  // Ids of every array received, in order.
  std::vector<std::int64_t> ids() const {
    // Flattens chunk borders: [[1,a],[2,b]] followed by [[3,c]] gives 1, 2, 3.
    std::vector<std::int64_t> out;
    for (const auto& list : arrays) {
      for (const auto& pair : list) out.push_back(pair[0].get<std::int64_t>());
    }
    return out;
  }
  std::vector<json> payloads() const {
    std::vector<json> out;
    for (const auto& list : arrays) {
      for (const auto& pair : list) out.push_back(pair[1]);
    }
    return out;
  }

  FrameReader reader;
  std::vector<json> arrays;
  int writes = 0;
  bool finished = false;
  bool gone = false;
};

// Echoes each message back as {"echo": message}; {"fail":true} makes it fail the stream.
struct EchoHandler : StreamHandler {
  // The sender is the session itself, and the session is given this handler through set_handler,
  // so a shared pointer here could keep both alive for good. Hence the weak pointer and the lock
  // in on_message.
  explicit EchoHandler(std::weak_ptr<StreamSender> s) : sender(std::move(s)) {}
  void on_message(const json& message) override {
    // Recorded before anything can return, so a message that fails the stream still counts as
    // received.
    received.push_back(message);
    auto out = sender.lock();
    if (!out) return;
    // Tests for the key only; its value is not looked at.
    if (message.contains("fail")) {
      out->fail(5, "NOT_FOUND", "No document to update");
      return;
    }
    out->send({{"echo", message}});
  }
  void on_close() override { closed = true; }
  // The same key for each session, so all sessions of a test count toward one caller's cap.
  std::string caller_key() const override { return "u1"; }
  std::weak_ptr<StreamSender> sender;
  std::vector<json> received;
  bool closed = false;
};

// Percent-encodes all but letters and digits, so an & or = inside the JSON cannot split the form
// body. {"n":1} becomes %7B%22n%22%3A1%7D.
std::string encode(const json& message) {
  std::string text = message.dump();
  std::string out;
  // Unsigned on purpose: std::isalnum is undefined for the negative values a plain char can hold
  // for bytes above 0x7F.
  for (unsigned char c : text) {
    if (std::isalnum(c)) {
      out += static_cast<char>(c);
    } else {
      // Room for the percent sign, two hex digits and the terminating zero.
      char buf[4];
      std::snprintf(buf, sizeof buf, "%%%02X", c);
      out += buf;
    }
  }
  return out;
}

// Message i gets the map id ofs + i. With ofs 1 and two messages the body is
// count=2&ofs=1&req0___data__=...&req1___data__=..., for map ids 1 and 2.
std::string forward_body(std::int64_t ofs, const std::vector<json>& messages) {
  std::string body = "count=" + std::to_string(messages.size()) + "&ofs=" + std::to_string(ofs);
  for (std::size_t i = 0; i < messages.size(); ++i) {
    body += "&req" + std::to_string(i) + "___data__=" + encode(messages[i]);
  }
  return body;
}

class ChannelTest : public ::testing::Test {
 protected:
  explicit ChannelTest(ChannelConfig config = {})
      : service("/Listen/channel", clock, config, [this](const StreamOpen& open) {
          opens.push_back(open);
          // Holds the newest session's handler only; a test that needs an earlier one must copy
          // the pointer before the next handshake.
          handler = std::make_shared<EchoHandler>(open.sender);
          return handler;
        }) {}

  // Handshake carrying `first`; returns the SID.
  std::string handshake(const json& first = {{"n", 0}}) {
    // No SID in the query is what makes handle_post open a session. The X-HTTP-Session-Id
    // parameter asks for a second id, returned in the response header of that name.
    auto response = service.handle_post(
        "VER=8&database=projects%2Fp%2Fdatabases%2F(default)&RID=100&CVER=22"
        "&X-HTTP-Session-Id=gsessionid&zx=a&t=1",
        "headers=Authorization%3ABearer%20tok%0D%0A&" + forward_body(0, {first}));
    EXPECT_EQ(response.status, 200);
    FrameReader reader;
    auto chunks = reader.feed(response.body);
    EXPECT_EQ(chunks.size(), 1u);
    auto c = json::parse(chunks.at(0));
    // The handshake reply takes array id 0, so the first answer of the handler is array 1 in the
    // tests below.
    EXPECT_EQ(c[0][0], 0);
    EXPECT_EQ(c[0][1][0], "c");
    EXPECT_EQ(c[0][1][2], "");  // host prefix must stay empty
    EXPECT_EQ(c[0][1][3], 8);
    for (const auto& [name, value] : response.headers) {
      if (name == "X-HTTP-Session-Id") gsessionid = value;
    }
    return c[0][1][1].get<std::string>();
  }

  // Uses the gsessionid of the latest handshake, so after a second handshake an earlier SID no
  // longer resolves through this helper.
  std::string query(const std::string& sid, const std::string& extra) {
    return "VER=8&gsessionid=" + gsessionid + "&SID=" + sid + "&" + extra;
  }

  // The default aid of 0 acknowledges only the handshake reply, so the answers stay queued. RID
  // can stay the same for each call because handle_post orders messages by ofs.
  ChannelResponse post(const std::string& sid, std::int64_t ofs, const std::vector<json>& msgs,
                       std::int64_t aid = 0) {
    return service.handle_post(query(sid, "RID=101&AID=" + std::to_string(aid)),
                               forward_body(ofs, msgs));
  }

  // Attaching may write at once, so the returned sink can already hold arrays. The disconnect
  // callback goes to the end of disconnects, where back() finds that of the latest GET.
  std::shared_ptr<RecordingSink> get(const std::string& sid, std::int64_t aid, bool long_poll,
                                     const std::string& extra = "") {
    auto sink = std::make_shared<RecordingSink>();
    auto outcome = service.handle_get(
        query(sid, "RID=rpc&AID=" + std::to_string(aid) + "&CI=" + (long_poll ? "1" : "0") +
                       "&TYPE=xmlhttp" + extra),
        sink);
    EXPECT_FALSE(outcome.refusal.has_value());
    disconnects.push_back(outcome.on_disconnect);
    return sink;
  }

  ManualScheduler clock;
  std::vector<StreamOpen> opens;
  std::shared_ptr<EchoHandler> handler;
  // Declared after clock, opens and handler, which its constructor and factory use. Members are
  // destroyed in reverse, so the service can still close its sessions while those exist.
  ChannelService service;
  std::string gsessionid;
  std::vector<std::function<void()>> disconnects;
};

TEST_F(ChannelTest, HandshakeBindsHeadersAndProcessesTheFirstMessage) {
  const auto sid = handshake({{"database", "projects/p/databases/(default)"}});
  EXPECT_GE(sid.size(), 20u);
  EXPECT_FALSE(gsessionid.empty());
  ASSERT_EQ(opens.size(), 1u);
  // Looked up in lower case although the client sent "Authorization".
  EXPECT_EQ(opens[0].header("authorization"), "Bearer tok");
  EXPECT_EQ(opens[0].database, "projects/p/databases/(default)");
  ASSERT_EQ(handler->received.size(), 1u);

  // The answer waits on the queue for the back channel; the first GET gets it at once.
  auto sink = get(sid, 0, false);
  EXPECT_EQ(sink->ids(), (std::vector<std::int64_t>{1}));
  // The first index picks the array, the second the message inside it: a sent message travels
  // wrapped in a one-element list.
  EXPECT_EQ(sink->payloads()[0][0]["echo"]["database"], "projects/p/databases/(default)");
  EXPECT_FALSE(sink->finished);
}

TEST_F(ChannelTest, ForwardReplyReportsBackChannelAndLastQueuedArray) {
  const auto sid = handshake();
  // Map id 0 went with the handshake, so this POST starts at 1. Its two echoes become arrays 2 and
  // 3 behind the handshake's echo. The length 9 in the reply means a two-digit byte count.
  auto response = post(sid, 1, {{{"n", 1}}, {{"n", 2}}});
  EXPECT_EQ(response.status, 200);
  // No GET yet: 3 arrays queued, their bytes still pending.
  EXPECT_EQ(response.body.substr(0, 8), "9\n[0,3,5");
  auto sink = get(sid, 0, false);
  response = post(sid, 3, {{{"n", 3}}}, 3);
  // Array 4 went out on the attached GET before the status was read, so no bytes are pending even
  // though the client has acknowledged only 3. The 8 counts "[1,4,0]" and its newline.
  EXPECT_EQ(response.body, "8\n[1,4,0]\n");
  EXPECT_EQ(sink->ids(), (std::vector<std::int64_t>{1, 2, 3, 4}));
}

TEST_F(ChannelTest, RetriedAndReorderedPostsAreAppliedOnceInMapIdOrder) {
  const auto sid = handshake();
  post(sid, 1, {{{"n", 1}}, {{"n", 2}}});
  post(sid, 1, {{{"n", 1}}, {{"n", 2}}});  // retry of the same request
  post(sid, 5, {{{"n", 5}}});              // ahead of a gap: waits
  post(sid, 2, {{{"n", 2}}, {{"n", 3}}, {{"n", 4}}});  // overlaps and fills the gap
  std::vector<int> order;
  // The retry adds nothing. In the last POST 2 is already applied and is skipped, 3 and 4 close
  // the gap, and the waiting 5 follows.
  for (const auto& m : handler->received) order.push_back(m["n"].get<int>());
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4, 5}));
}

TEST_F(ChannelTest, NewGetRetransmitsEverythingAfterItsAid) {
  const auto sid = handshake();
  post(sid, 1, {{{"n", 1}}, {{"n", 2}}});
  auto first = get(sid, 0, false);
  EXPECT_EQ(first->ids(), (std::vector<std::int64_t>{1, 2, 3}));

  // The connection dropped after the client had seen array 1 only.
  first->gone = true;
  disconnects.back()();
  // AID=1 drops array 1 from the queue; 2 and 3 were written once already but go out again because
  // nobody acknowledged them.
  auto second = get(sid, 1, false);
  EXPECT_EQ(second->ids(), (std::vector<std::int64_t>{2, 3}));

  // Once acknowledged, arrays are never sent again; an idle GET starts with a noop.
  auto third = get(sid, 3, false);
  EXPECT_TRUE(second->finished);  // replaced by the newer GET
  // A noop takes an array id of its own, so the client has to acknowledge it like data.
  EXPECT_EQ(third->ids(), (std::vector<std::int64_t>{4}));
  EXPECT_EQ(third->payloads()[0], json::array({"noop"}));
}

TEST_F(ChannelTest, LongPollHoldsUntilDataOrTimeoutAndNeverEndsEmpty) {
  const auto sid = handshake();
  auto pending = get(sid, 0, true);  // array 1 is pending: answered and ended at once
  EXPECT_EQ(pending->ids(), (std::vector<std::int64_t>{1}));
  EXPECT_TRUE(pending->finished);

  // AID=1 leaves nothing to send, so the GET is held; 19s + 1s reaches the 20-second hold that
  // applies without a TO parameter.
  auto held = get(sid, 1, true);
  EXPECT_EQ(held->writes, 0);
  clock.advance(19s);
  EXPECT_FALSE(held->finished);
  clock.advance(1s);
  EXPECT_TRUE(held->finished);
  EXPECT_EQ(held->payloads(), (std::vector<json>{json::array({"noop"})}));

  // A held GET replaced by a newer one still ends with data.
  auto replaced = get(sid, 2, true);
  auto replacement = get(sid, 2, true);
  EXPECT_TRUE(replaced->finished);
  EXPECT_EQ(replaced->payloads(), (std::vector<json>{json::array({"noop"})}));
  EXPECT_EQ(replacement->ids(), (std::vector<std::int64_t>{3}));  // the noop, not acknowledged
  // TO is in milliseconds and replaces the default hold for this GET. Its noop becomes array 4.
  auto custom = get(sid, 3, true, "&TO=5000");
  clock.advance(4999ms);
  EXPECT_FALSE(custom->finished);
  clock.advance(1ms);
  EXPECT_TRUE(custom->finished);

  auto woken = get(sid, 4, true);
  // Map ids and array ids run apart: this is the first message after the handshake, map id 1,
  // while the answers have already reached 4, so its echo is array 5.
  post(sid, 1, {{{"n", 1}}}, 4);
  EXPECT_TRUE(woken->finished);
  EXPECT_EQ(woken->ids(), (std::vector<std::int64_t>{5}));
  EXPECT_EQ(woken->payloads()[0][0]["echo"]["n"], 1);
  clock.advance(60s);  // the cancelled timeout must not write to the finished GET
  EXPECT_EQ(woken->writes, 1);
}

TEST_F(ChannelTest, StreamingSendsKeepAlivesWhenIdle) {
  const auto sid = handshake();
  auto sink = get(sid, 0, false);
  EXPECT_EQ(sink->ids().size(), 1u);
  clock.advance(10s);
  post(sid, 1, {{{"n", 1}}}, 1);  // data resets the idle time
  // At 25s in all, only 15s have passed since the echo; without the reset a noop would have gone
  // out at 20s. Five more seconds make 20s idle, and the noop arrives as array 3.
  clock.advance(15s);
  EXPECT_EQ(sink->ids().size(), 2u);
  clock.advance(5s);
  EXPECT_EQ(sink->ids().size(), 3u);
  EXPECT_EQ(sink->payloads().back(), json::array({"noop"}));
  EXPECT_FALSE(sink->finished);
}

TEST_F(ChannelTest, HeldOutputLeavesInOneWrite) {
  const auto sid = handshake();
  auto sink = get(sid, 0, false);
  // Taken after the GET, which has already written array 1.
  const int writes_before = sink->writes;
  {
    HeldOutput burst(handler->sender.lock());
    for (int i = 0; i < 3; ++i) handler->sender.lock()->send({{"n", i}});
    EXPECT_EQ(sink->writes, writes_before);
  }
  EXPECT_EQ(sink->writes, writes_before + 1);
  EXPECT_EQ(sink->ids(), (std::vector<std::int64_t>{1, 2, 3, 4}));
}

TEST_F(ChannelTest, InBandErrorDiscardsLaterMessages) {
  const auto sid = handshake();
  auto sink = get(sid, 0, false);
  // One later message shares the failing batch and another comes in its own POST, so discarding is
  // checked both within a batch and across requests.
  post(sid, 1, {{{"fail", true}}, {{"n", 2}}});
  post(sid, 3, {{{"n", 3}}});
  EXPECT_EQ(handler->received.size(), 2u);  // the handshake message and the failing one
  const auto payloads = sink->payloads();
  ASSERT_EQ(payloads.size(), 2u);
  EXPECT_EQ(payloads[1][0]["error"]["status"], "NOT_FOUND");
  EXPECT_EQ(payloads[1][0]["error"]["code"], 5);
}

TEST_F(ChannelTest, UnknownSessionsAndBadBodiesAre400WithAMessage) {
  const auto sid = handshake();
  auto unknown = service.handle_post("VER=8&SID=nope&RID=1&AID=0", forward_body(1, {{{"n", 1}}}));
  EXPECT_EQ(unknown.status, 400);
  // find returns npos, a huge number, when the text is absent, so this check would pass on its
  // own; the next one rules that out.
  EXPECT_GT(unknown.body.find("Unknown SID"), 0u);
  EXPECT_NE(unknown.body.find("Unknown SID"), std::string::npos);

  auto sink = std::make_shared<RecordingSink>();
  // The SID is right and the HTTP session id is not, which is refused just like an unknown SID.
  auto refused = service.handle_get("VER=8&SID=" + sid + "&gsessionid=wrong&AID=0&CI=0", sink);
  ASSERT_TRUE(refused.refusal.has_value());
  EXPECT_EQ(refused.refusal->status, 400);

  auto bad = post(sid, 1, {});
  // Announces two messages but carries only req0.
  bad = service.handle_post(query(sid, "RID=102&AID=0"), "count=2&ofs=1&req0___data__=%7B%7D");
  EXPECT_EQ(bad.status, 400);
  EXPECT_NE(bad.body.find("message 1 is missing"), std::string::npos);

  auto bad_handshake = service.handle_post("VER=8&RID=1", "count=1&ofs=0&req0___data__=oops");
  EXPECT_EQ(bad_handshake.status, 400);
  EXPECT_NE(bad_handshake.body.find("JSON"), std::string::npos);
  // Still the one session from the first line: the bad handshake fails at decoding, before a
  // session is made.
  EXPECT_EQ(service.session_count(), 1u);
}

TEST_F(ChannelTest, TerminateClosesTheHandlerAndForgetsTheSession) {
  const auto sid = handshake();
  auto sink = get(sid, 0, false);
  auto response = service.handle_post(query(sid, "RID=102&TYPE=terminate"), "");
  EXPECT_EQ(response.status, 200);
  EXPECT_TRUE(handler->closed);
  EXPECT_TRUE(sink->finished);
  EXPECT_EQ(service.session_count(), 0u);
  auto late = std::make_shared<RecordingSink>();
  EXPECT_TRUE(service.handle_get(query(sid, "AID=1&CI=0"), late).refusal.has_value());
}

TEST_F(ChannelTest, ShutdownTellsAttachedClientsToStop) {
  const auto sid = handshake();
  // AID=1 acknowledges the echo, so the stop need only be the last payload, whatever the idle GET
  // wrote before it.
  auto sink = get(sid, 1, false);
  service.close_all();
  EXPECT_TRUE(handler->closed);
  EXPECT_TRUE(sink->finished);
  EXPECT_EQ(sink->payloads().back(), json::array({"stop"}));
}

TEST_F(ChannelTest, SessionsWithoutABackChannelExpire) {
  const auto sid = handshake();
  auto sink = get(sid, 0, false);
  clock.advance(150s);  // an attached GET keeps it alive
  EXPECT_EQ(service.session_count(), 1u);
  sink->gone = true;
  disconnects.back()();
  // Expiry happens in a sweep that runs every quarter of the idle timeout, so the step must reach
  // past the timeout to the next sweep.
  clock.advance(3min);
  EXPECT_EQ(service.session_count(), 0u);
  EXPECT_TRUE(handler->closed);
}

class LimitedChannelTest : public ChannelTest {
 protected:
  LimitedChannelTest() : ChannelTest(ChannelConfig{.max_queued_bytes = 2000, .max_sessions_per_caller = 2}) {}
};

// A client that asks and never reads: what waits for it is bounded, then the stream fails and
// its handler (the Listen stream and its targets) lets go.
TEST_F(LimitedChannelTest, UnreadDataBeyondTheBoundFailsTheStream) {
  const auto sid = handshake();
  const json big = {{"pad", std::string(300, 'x')}};
  // Each echo is over 300 bytes and AID stays 0, so nothing is freed; ten of them pass the
  // 2000-byte bound.
  for (int i = 1; i <= 10; ++i) post(sid, i, {big});
  // Runs what is due now without moving the time; the handler is expected to be closed only after
  // this.
  clock.advance(0s);
  EXPECT_TRUE(handler->closed);
  auto sink = get(sid, 0, true);
  ASSERT_FALSE(sink->payloads().empty());
  const json last = sink->payloads().back();
  EXPECT_EQ(last[0]["error"]["status"], "RESOURCE_EXHAUSTED") << last.dump();
  EXPECT_LE(sink->payloads().size(), 2u) << "what did not fit is gone";
}

TEST_F(LimitedChannelTest, SessionsPerCallerAreCapped) {
  handshake();
  auto first = handler;
  handshake();
  // Two sessions are open and the cap is 2, so this one is over it. The handshake itself still
  // answers 200 with a SID; the error waits for the GET.
  const auto third = handshake();
  EXPECT_TRUE(handler->closed);
  EXPECT_FALSE(first->closed);
  auto sink = get(third, 0, true);
  ASSERT_FALSE(sink->payloads().empty());
  EXPECT_EQ(sink->payloads().back()[0]["error"]["status"], "RESOURCE_EXHAUSTED");
}

}  // namespace
}  // namespace kelvari::firestore::webchannel
