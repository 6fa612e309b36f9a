// The Dify relay against a scripted fake Dify: streaming as it arrives, failures, time-out, a caller that leaves.
#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "assistant/dify_client.hpp"
#include "fake_dify.hpp"

namespace tarnwell::assistant {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testing::dify_event;
using testing::FakeDify;
using testing::FakeDifyScript;
using Clock = std::chrono::steady_clock;

// Runs the Dify relay against a scripted local fake server and checks what the relay hands to its
// event callback. relay() records every WireEvent together with the time since the call began. Its
// callback returns false once `accept` events have arrived, which is how a test plays a caller
// that leaves. call_to() aims a request at the fake's base URL with a fixed key, so each test can
// search every event for that key. A FakeDify script lists delays and raw bodies, and hold_open
// keeps the socket silent afterwards, which drives the time-out and early-exit cases.
struct Received {
  WireEvent event;
  // Elapsed time since relay() started; the streaming test uses it to show that the first piece
  // went out before Dify's last one.
  Clock::duration at;
};

// timeout_ms defaults to 5000, so only the time-out case has to override it.
DifyCall call_to(const FakeDify& dify, long timeout_ms = 5000) {
  return {.api_base_url = dify.base_url(),
          .api_key = "app-secret-key",
          .query = "你好",
          .conversation_id = "conv-1",
          .user = "pm-user-42",
          .timeout_ms = timeout_ms};
}

// The callback's return value decides whether relay_dify_chat keeps going. With accept = 1 it
// stops after the first event, and SIZE_MAX never stops early.
std::vector<Received> relay(const DifyCall& call, std::size_t accept = SIZE_MAX) {
  std::vector<Received> received;
  auto start = Clock::now();
  relay_dify_chat(call, [&](const WireEvent& event) {
    received.push_back({event, Clock::now() - start});
    // Returns true while fewer than `accept` events are held. With accept = 1, the first push
    // makes the size 1 and the callback returns false.
    return received.size() < accept;
  });
  return received;
}

// Wraps one Dify "message" chunk through the fake's dify_event framing. Each chunk carries conv-1
// as its conversation id.
std::string message(const std::string& answer) {
  return dify_event(json({{"event", "message"}, {"conversation_id", "conv-1"}, {"answer", answer}}).dump());
}

const std::string kEnd = dify_event(R"({"event":"message_end","conversation_id":"conv-1"})");

TEST(DifyRelay, SendsTheCallAndStreamsEachPieceAsItArrives) {
  // The first piece goes out at once, the second after 400 ms, then the end marker. That gap is
  // what lets the timing check tell streaming from buffering.
  FakeDify dify({.steps = {{0ms, message("你好，")}, {400ms, message("我在。")}, {0ms, kEnd}}});
  auto received = relay(call_to(dify));
  ASSERT_EQ(received.size(), 3u);
  EXPECT_EQ(received[0].event.data["text"], "你好，");
  // Each delta carries the whole text so far, not just the newest piece.
  EXPECT_EQ(received[1].event.data["text"], "你好，我在。");
  EXPECT_EQ(received[2].event.name, "done");
  EXPECT_EQ(received[2].event.data["result"]["reply"], "你好，我在。");
  // The first piece went out before Dify had finished its answer.
  EXPECT_GE(received[2].at - received[0].at, 300ms);

  std::string request = dify.last_request();
  EXPECT_TRUE(request.starts_with("POST /v1/chat-messages HTTP/1.1"));
  EXPECT_NE(request.find("Authorization: Bearer app-secret-key"), std::string::npos);
  // The JSON body starts after the blank line that ends the HTTP headers, hence the +4 for the
  // CRLF CRLF pair.
  json body = json::parse(request.substr(request.find("\r\n\r\n") + 4));
  EXPECT_EQ(body["response_mode"], "streaming");
  EXPECT_EQ(body["user"], "pm-user-42");
  EXPECT_EQ(body["conversation_id"], "conv-1");
  EXPECT_EQ(body["query"], "你好");
}

struct FailureCase {
  std::string name;
  FakeDifyScript script;
  long timeout_ms;
  std::string message;
};

TEST(DifyRelay, FailuresEndInOneChineseErrorWithoutTheKey) {
  std::vector<FailureCase> cases;
  cases.push_back({"error in the middle",
                   {.steps = {{0ms, message("部分")}, {0ms, dify_event(R"({"event":"error","message":"quota"})")}}},
                   5000,
                   "Dify 服务返回错误：quota"});
  cases.push_back(
      {"closed mid-stream", {.steps = {{0ms, message("部分")}}}, 5000, "Dify 流式响应意外中断，请稍后重试"});
  // The fake keeps the socket open for 5 s but the call allows only 1000 ms, so the relay must
  // give up on its own. The expected message states that limit in whole seconds.
  cases.push_back({"silent longer than the time-out",
                   {.steps = {{0ms, message("部分")}}, .hold_open = 5000ms},
                   1000,
                   "Dify 响应超时（超过 1 秒），请稍后重试"});
  // A 401 whose body echoes the key. The resulting event must carry the fixed refusal text and no
  // part of the body.
  cases.push_back(
      {"key refused",
       {.status = 401, .steps = {{0ms, R"({"code":"unauthorized","message":"Invalid key app-secret-key"})"}}},
       5000,
       "Dify API Key 无效或无权访问，请在“AI 设置”中检查"});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeDify dify(c.script);
    auto start = Clock::now();
    auto received = relay(call_to(dify, c.timeout_ms));
    // Every case, the 1 s time-out included, must end well before the fake's 5 s hold.
    EXPECT_LT(Clock::now() - start, 4s);
    ASSERT_FALSE(received.empty());
    EXPECT_EQ(received.back().event.name, "error");
    EXPECT_EQ(received.back().event.data["message"], c.message);
    // Scans each event's whole serialized data, so the key leaking into any field fails the case,
    // not just a leak into the message.
    for (const auto& r : received) EXPECT_EQ(r.event.data.dump().find("app-secret-key"), std::string::npos);
  }
}

TEST(DifyRelay, AddressesThatCannotBeCalled) {
  // The first address is stopped by its scheme before any connection is made. The second points at
  // port 1 on loopback and must end in the connect-failure text.
  for (auto [base, text] : {std::pair{"ftp://127.0.0.1/", "Dify API 地址必须以 http:// 或 https:// 开头"},
                            std::pair{"http://127.0.0.1:1", "无法连接 Dify 服务，请检查 API 地址"}}) {
    auto received = relay(
        {.api_base_url = base, .api_key = "k", .query = "q", .conversation_id = "", .user = "u", .timeout_ms = 2000});
    // Either failure yields exactly one event.
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].event.data["message"], text);
  }
}

TEST(DifyRelay, StopsAtOnceWhenTheCallerLeaves) {
  FakeDify dify({.steps = {{0ms, message("一")}}, .hold_open = 5000ms});
  auto start = Clock::now();
  // accept = 1 makes the callback refuse after the first delta, while the fake would otherwise
  // stay silent for 5 s.
  auto received = relay(call_to(dify), 1);
  EXPECT_EQ(received.size(), 1u);
  EXPECT_LT(Clock::now() - start, 2s);
  // Polls up to 200 × 10 ms, about 2 s, because the fake may notice the closed connection a little
  // after relay() has returned.
  for (int i = 0; i < 200 && !dify.caller_left(); ++i) std::this_thread::sleep_for(10ms);
  EXPECT_TRUE(dify.caller_left());
}

}  // namespace
}  // namespace tarnwell::assistant
