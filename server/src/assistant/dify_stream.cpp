/*
 * Builds the Dify chat address, turns Dify HTTP failures into Chinese messages, and translates
 * Dify's streamed events into delta, done and error events. DifyTranslator passes the raw body
 * bytes through its SseFramer. handle parses each block's JSON and updates the running
 * conversation id and answer text. The first done or error sets finished_, after which feed and
 * finish return nothing. Callers feed bytes as they arrive and call finish once the body ends.
 */
#include "assistant/dify_stream.hpp"

#include <nlohmann/json.hpp>

#include "assistant/text_scan.hpp"

namespace tarnwell::assistant {

namespace {

using nlohmann::json;

// Messages taken from Dify are trimmed and then cut to this many UTF-8 characters.
constexpr std::size_t kMaxMessageChars = 200;

// Returns empty for a non-object, a missing key or a non-string value, so malformed Dify JSON does
// not throw here.
std::string string_member(const json& object, const char* key) {
  if (!object.is_object()) return {};
  auto found = object.find(key);
  return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

std::string short_text(std::string_view text) { return std::string(utf8_prefix(trim_spaces(text), kMaxMessageChars)); }

}  // namespace

std::string dify_chat_url(std::string_view api_base_url) {
  std::string_view base = trim_spaces(api_base_url);
  while (base.ends_with("/")) base.remove_suffix(1);
  if (base.ends_with("/chat-messages")) base.remove_suffix(std::string_view("/chat-messages").size());
  std::string url(base);
  if (!base.ends_with("/v1")) url += "/v1";
  return url + "/chat-messages";
}

// Statuses 401/403, 404 and 429 get fixed texts. Other statuses carry the number, plus the body's
// string message when the body is a JSON object.
std::string dify_http_error(long status, std::string_view body) {
  if (status == 401 || status == 403) return "Dify API Key 无效或无权访问，请在“AI 设置”中检查";
  if (status == 404) return "Dify 接口地址不存在，请检查 API 地址（填写服务根地址即可）";
  if (status == 429) return "Dify 请求过于频繁，请稍后再试";
  std::string text = "Dify 服务返回错误（HTTP " + std::to_string(status) + "）";
  // With exceptions off, bad JSON yields a discarded value, which string_member treats as a
  // non-object.
  json parsed = json::parse(body, nullptr, false);
  std::string message = string_member(parsed, "message");
  if (!message.empty()) text += "：" + short_text(message);
  return text;
}

DifyTranslator::DifyTranslator(std::string conversation_id, std::string secret)
    : conversation_id_(std::move(conversation_id)), secret_(std::move(secret)) {}

// Stops at the first block that ends the turn, so any later blocks in the same chunk are dropped.
std::vector<WireEvent> DifyTranslator::feed(std::string_view bytes) {
  std::vector<WireEvent> events;
  if (finished_) return events;
  for (const auto& block : framer_.feed(bytes)) {
    for (auto& event : handle(block)) events.push_back(std::move(event));
    if (finished_) break;
  }
  return events;
}

std::vector<WireEvent> DifyTranslator::finish() {
  std::vector<WireEvent> events;
  if (finished_) return events;
  // Flushes a final unterminated block; if that still does not end the turn, a cut-short error
  // follows.
  if (auto block = framer_.finish()) events = handle(*block);
  if (!finished_) events.push_back(error("Dify 流式响应意外中断，请稍后重试"));
  return events;
}

std::vector<WireEvent> DifyTranslator::handle(const SseBlock& block) {
  // Non-JSON or non-object blocks are skipped silently.
  json event = json::parse(block.data, nullptr, false);
  if (!event.is_object()) return {};
  std::string kind = string_member(event, "event");
  std::string conversation = string_member(event, "conversation_id");
  // Any event with a conversation_id updates it, even an event that is otherwise ignored.
  if (!conversation.empty()) conversation_id_ = conversation;
  if (kind == "message" || kind == "agent_message") {
    std::string piece = string_member(event, "answer");
    if (piece.empty()) return {};
    // Each delta carries the whole text so far: pieces "Hel" then "lo" give deltas "Hel" and
    // "Hello".
    text_ += piece;
    return {delta()};
  }
  if (kind == "message_replace") {
    // Replaces the whole accumulated text, possibly with an empty one.
    text_ = string_member(event, "answer");
    return {delta()};
  }
  if (kind == "message_end") return {done()};
  if (kind == "error") {
    std::string message = string_member(event, "message");
    return {error("Dify 服务返回错误" + (message.empty() ? std::string() : "：" + short_text(message)))};
  }
  // Only a failed workflow_finished ends the turn; any other workflow_finished is ignored.
  if (kind == "workflow_finished" && string_member(event.value("data", json::object()), "status") == "failed") {
    std::string message = string_member(event["data"], "error");
    return {error("Dify 工作流执行失败" + (message.empty() ? std::string() : "：" + short_text(message)))};
  }
  return {};
}

WireEvent DifyTranslator::delta() const {
  return {"delta", {{"provider", kDifyProvider}, {"conversation_id", conversation_id_}, {"text", text_}}};
}

WireEvent DifyTranslator::done() {
  finished_ = true;
  // The conversation id becomes null when none was seen; the reply is the full text, and the other
  // result members are empty or false.
  json result = {{"provider", kDifyProvider},
                 {"conversation_id", conversation_id_.empty() ? json(nullptr) : json(conversation_id_)},
                 {"reply", text_},
                 {"suggestions", json::array()},
                 {"drafts", json::array()},
                 {"task_drafts", json::array()},
                 {"project_draft", nullptr},
                 {"report_request", nullptr},
                 {"report_draft", nullptr},
                 {"projects", json::array()},
                 {"requires_confirmation", false}};
  return {"done", {{"result", result}}};
}

WireEvent DifyTranslator::error(std::string message) {
  finished_ = true;
  // Every occurrence of a non-empty secret is replaced by "***" before the message goes out.
  if (!secret_.empty()) {
    for (auto at = message.find(secret_); at != std::string::npos; at = message.find(secret_)) {
      message.replace(at, secret_.size(), "***");
    }
  }
  return {"error", {{"message", message}}};
}

}  // namespace tarnwell::assistant
