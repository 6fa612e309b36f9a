// Event-stream framing, and the translation of Dify's streaming answer into our chat events.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "assistant/dify_stream.hpp"
#include "assistant/sse.hpp"

namespace tarnwell::assistant {
namespace {

using nlohmann::json;

// Tests the SSE framer, the SSE writer and DifyTranslator, which turns Dify's streaming chat body
// into delta, done and error events. translate() feeds a body to the translator in fixed-size
// pieces and then calls finish(), so each translator test also shows that the outcome doesn't
// depend on where the chunks split. The translator emits one delta per answer piece carrying the
// full text so far, then either one done event with the result or one error event. A secret given
// to it is masked in error text. dify_block frames one JSON event as a data line followed by a
// blank line.
std::string dify_block(const json& event) { return "data: " + event.dump() + "\n\n"; }

// Feeds the body in pieces of `step` bytes (0: all at once) and finishes it.
std::vector<WireEvent> translate(const std::string& body, std::size_t step, const std::string& secret = "") {
  // The first argument is left empty. The second is the secret that error messages must mask.
  DifyTranslator translator("", secret);
  std::vector<WireEvent> events;
  // step 0 means the whole body in one piece. The last piece may be shorter, since substr stops at
  // the end.
  std::size_t size = step == 0 ? body.size() : step;
  for (std::size_t pos = 0; pos < body.size(); pos += size) {
    for (auto& event : translator.feed(body.substr(pos, size))) events.push_back(std::move(event));
  }
  // finish() flushes what the last feed left behind and turns a stream that lacks an end marker
  // into an error, so it must come after every feed.
  for (auto& event : translator.finish()) events.push_back(std::move(event));
  return events;
}

// workflow_started and the ping block produce no events. Only the two message pieces and
// message_end do, giving 3 events.
const std::string kAnswer = dify_block({{"event", "workflow_started"}, {"conversation_id", "c-9"}}) +
                            dify_block({{"event", "message"}, {"conversation_id", "c-9"}, {"answer", "你好，"}}) +
                            "event: ping\n\n" +
                            dify_block({{"event", "message"}, {"conversation_id", "c-9"}, {"answer", "我是助手。"}}) +
                            dify_block({{"event", "message_end"}, {"conversation_id", "c-9"}, {"metadata", {}}});

TEST(SseFramer, BlocksSurviveAnySplitAndCarriageReturns) {
  // The first block ends its lines with CRLF. The second has a comment line, an id field and one
  // JSON value split over two data lines.
  const std::string body =
      "event: delta\r\ndata: {\"text\":\"好\"}\r\n\r\n: comment\nid: 3\ndata: {\"a\":\ndata: 1}\n\n";
  // Every split size from 1 byte to the whole body, so a CR and its LF, or the bytes of one
  // character, can land in different pieces.
  for (std::size_t step = 1; step <= body.size(); ++step) {
    SseFramer framer;
    std::vector<SseBlock> blocks;
    for (std::size_t pos = 0; pos < body.size(); pos += step) {
      for (auto& block : framer.feed(body.substr(pos, step))) blocks.push_back(block);
    }
    ASSERT_EQ(blocks.size(), 2u) << "step " << step;
    EXPECT_EQ(blocks[0].event, "delta");
    EXPECT_EQ(blocks[0].data, "{\"text\":\"好\"}");
    EXPECT_EQ(blocks[1].event, "");
    // Data lines are joined with a newline; the comment and id lines add nothing.
    EXPECT_EQ(blocks[1].data, "{\"a\":\n1}");
    // A body that ends in a blank line leaves nothing for finish().
    EXPECT_FALSE(framer.finish());
  }
}

TEST(SseFramer, LastBlockWithoutBlankLineAndBlocksWithoutData) {
  SseFramer framer;
  // A block with an event but no data is not emitted. The trailing block without a blank line
  // stays buffered until finish(), which drops the spaces after "data:".
  EXPECT_TRUE(framer.feed("event: done\n\nevent: error\ndata:   {}").empty());
  auto last = framer.finish();
  ASSERT_TRUE(last);
  EXPECT_EQ(last->event, "error");
  EXPECT_EQ(last->data, "{}");
}

TEST(SseFormat, OneLineOfJsonPerEvent) {
  // The JSON dump escapes the newline inside the text, so each event stays on a single data line.
  EXPECT_EQ(format_sse({"delta", {{"text", "一\n二"}}}), "event: delta\ndata: {\"text\":\"一\\n二\"}\n\n");
}

TEST(DifyTranslator, StreamsTheWholeTextSoFarAndEndsWithTheResult) {
  for (std::size_t step : {0, 1, 2, 7}) {
    SCOPED_TRACE(step);
    auto events = translate(kAnswer, step);
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].name, "delta");
    // The first delta carries the provider and the conversation id along with the text.
    EXPECT_EQ(events[0].data, json({{"provider", "dify"}, {"conversation_id", "c-9"}, {"text", "你好，"}}));
    EXPECT_EQ(events[1].data["text"], "你好，我是助手。");
    EXPECT_EQ(events[2].name, "done");
    const json& result = events[2].data["result"];
    EXPECT_EQ(result["provider"], "dify");
    EXPECT_EQ(result["conversation_id"], "c-9");
    EXPECT_EQ(result["reply"], "你好，我是助手。");
    EXPECT_TRUE(result["drafts"].is_array());
    // A Dify reply doesn't ask for confirmation.
    EXPECT_FALSE(result["requires_confirmation"].get<bool>());
  }
}

TEST(DifyTranslator, FailuresBecomeOneChineseErrorEvent) {
  struct Case {
    std::string name, body, message;
  };
  // A partial answer with no conversation_id, shared by the cases that begin mid-answer.
  const std::string start = dify_block({{"event", "message"}, {"answer", "部分"}});
  // After an error event or a failed workflow nothing more is emitted, not even a later message. A
  // body cut off without message_end becomes an interruption error at finish(). The secret inside
  // an echoed message is replaced by ***.
  const std::vector<Case> cases{
      {"error event in the middle",
       start + dify_block({{"event", "error"}, {"status", 500}, {"message", "model quota exceeded"}}) +
           dify_block({{"event", "message"}, {"answer", "不该出现"}}),
       "Dify 服务返回错误：model quota exceeded"},
      {"failed workflow",
       start + dify_block({{"event", "workflow_finished"}, {"data", {{"status", "failed"}, {"error", "节点异常"}}}}),
       "Dify 工作流执行失败：节点异常"},
      {"cut short", start, "Dify 流式响应意外中断，请稍后重试"},
      {"echoed key", dify_block({{"event", "error"}, {"message", "bad key app-SECRET"}}),
       "Dify 服务返回错误：bad key app-***"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // 3-byte pieces split some multibyte characters and field names across feeds.
    auto events = translate(c.body, 3, "SECRET");
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().name, "error");
    EXPECT_EQ(events.back().data["message"], c.message);
    // Exactly one non-delta event: the error, never a done next to it.
    EXPECT_EQ(std::count_if(events.begin(), events.end(), [](auto& e) { return e.name != "delta"; }), 1);
  }
}

TEST(DifyTranslator, ReplaceAndNothingAfterDone) {
  auto events =
      translate(dify_block({{"event", "message"}, {"answer", "旧"}}) +
                    dify_block({{"event", "message_replace"}, {"answer", "新内容"}}) +
                    dify_block({{"event", "message_end"}}) + dify_block({{"event", "message"}, {"answer", "多余"}}),
                0);
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[1].data["text"], "新内容");
  EXPECT_EQ(events[2].data["result"]["reply"], "新内容");
  // No block carried a conversation id, so the result holds null.
  EXPECT_TRUE(events[2].data["result"]["conversation_id"].is_null());
}

TEST(DifyAddress, ChatUrlFromTheRootAddress) {
  // Whitespace and a trailing slash are trimmed. /v1 is added only when missing, and an address
  // already ending in /v1/chat-messages is kept as it is.
  const std::vector<std::pair<std::string, std::string>> cases{
      {"https://api.dify.ai", "https://api.dify.ai/v1/chat-messages"},
      {" https://api.dify.ai/ ", "https://api.dify.ai/v1/chat-messages"},
      {"http://10.0.0.2:8080/v1", "http://10.0.0.2:8080/v1/chat-messages"},
      {"http://dify.local/v1/chat-messages", "http://dify.local/v1/chat-messages"},
  };
  for (const auto& [base, url] : cases) EXPECT_EQ(dify_chat_url(base), url);
}

TEST(DifyAddress, HttpFailuresInChinese) {
  // 401 and 404 map to fixed texts. Other statuses add the HTTP code, plus the message field when
  // the body is JSON that has one.
  EXPECT_EQ(dify_http_error(401, "{}"), "Dify API Key 无效或无权访问，请在“AI 设置”中检查");
  EXPECT_EQ(dify_http_error(404, ""), "Dify 接口地址不存在，请检查 API 地址（填写服务根地址即可）");
  EXPECT_EQ(dify_http_error(400, R"({"code":"invalid_param","message":"query is required"})"),
            "Dify 服务返回错误（HTTP 400）：query is required");
  EXPECT_EQ(dify_http_error(502, "<html>"), "Dify 服务返回错误（HTTP 502）");
}

}  // namespace
}  // namespace tarnwell::assistant
