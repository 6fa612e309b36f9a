/*
 * Splits one chat turn into a planning step and a running step. Planning validates the request
 * body, reads the workspace context and loads the user's stored assistant settings. Running either
 * relays the question to Dify or answers with the built-in rule assistant. plan_chat_turn is the
 * only part that uses the request context or the database. run_chat_turn works from the ChatTurn
 * value alone, so a caller can stream after the request work has finished. Dify is chosen only
 * when the request does not ask for the rule provider and the stored settings are configured.
 */
#include "assistant/chat_turn.hpp"

#include <thread>

#include "assistant/rule_assistant.hpp"
#include "assistant/settings_store.hpp"
#include "assistant/text_scan.hpp"

namespace tarnwell::assistant {

namespace {

constexpr std::size_t kMaxMessageChars = 4000;
constexpr std::size_t kMaxDeltas = 8;
constexpr std::size_t kMaxConversationIdChars = 200;

// A missing conversationId becomes an empty string; the reader bounds it to 200 characters and
// allows empty.
std::string conversation_of(const JsonBody& body) {
  auto id = body.text("conversationId", {.label = "会话编号", .min = 0, .max = kMaxConversationIdChars});
  return id.value_or("");
}

void run_rules(const ChatTurn& turn, const WireSink& sink, std::chrono::milliseconds delta_pause) {
  // Without a conversation id a fresh "mock-" id with 16 token characters is made, so every delta
  // and the done event carry the same id.
  std::string conversation_id =
      turn.conversation_id.empty() ? "mock-" + crypto::random_token().substr(0, 16) : turn.conversation_id;
  nlohmann::json result = answer_chat(turn.text, turn.context, turn.now, conversation_id);
  // The reply is cut into at most kMaxDeltas (8) pieces for streaming.
  auto texts = delta_texts(result["reply"].get<std::string>(), kMaxDeltas);
  for (std::size_t i = 0; i < texts.size(); ++i) {
    // The pause comes only between deltas, so the first piece is sent at once.
    if (i > 0) std::this_thread::sleep_for(delta_pause);
    WireEvent delta{"delta", {{"provider", kRuleProvider}, {"conversation_id", conversation_id}, {"text", texts[i]}}};
    // A refused event ends the turn without a done event.
    if (!sink(delta)) return;
  }
  // The done event carries the complete answer, so a client that missed deltas still gets the full
  // result.
  sink({"done", {{"result", std::move(result)}}});
}

}  // namespace

ChatTurn plan_chat_turn(RequestContext& ctx, const crypto::SecretBox& secrets, const ZonedNow& now) {
  JsonBody body = ctx.json_body({"messages", "conversationId", "projectHints", "context", "provider"});
  const nlohmann::json* messages = body.array("messages", "对话消息");
  ChatTurn turn;
  turn.text = messages ? last_user_text(*messages) : "";
  // A message of only spaces counts as empty and is refused.
  if (trim_spaces(turn.text).empty()) bad_request("请输入要发送的内容");
  // The limit counts UTF-8 characters, not bytes: 4000 Chinese characters take 12000 bytes and
  // still pass.
  if (utf8_char_count(turn.text) > kMaxMessageChars) bad_request("消息内容不能超过 4000 个字符");
  turn.conversation_id = conversation_of(body);
  turn.now = now;
  // The body is parsed again as raw JSON; context, projectHints and provider fall back to null
  // when absent.
  nlohmann::json raw = nlohmann::json::parse(ctx.body());
  turn.context = read_context(raw.value("context", nlohmann::json()), raw.value("projectHints", nlohmann::json()),
                              now.offset_minutes);
  // Only an exact match with kRuleProvider forces the rule assistant; any other value, or none,
  // leaves the choice to the stored settings.
  bool wants_rules = raw.value("provider", nlohmann::json()) == kRuleProvider;
  StoredSettings stored = load_settings(ctx.db(), secrets, ctx.user_id());
  if (!wants_rules && dify_configured(stored.settings)) {
    const DifySettings& settings = stored.settings;
    // The Dify user is the prefix, a dash and the numeric user id; for example prefix "tw" and
    // user 42 give "tw-42".
    turn.dify = DifyCall{.api_base_url = settings.api_base_url,
                         .api_key = *settings.api_key,
                         .query = turn.text,
                         .conversation_id = turn.conversation_id,
                         .user = settings.user_prefix + "-" + std::to_string(ctx.user_id()),
                         .timeout_ms = settings.api_timeout};
  }
  return turn;
}

void run_chat_turn(const ChatTurn& turn, const WireSink& sink, std::chrono::milliseconds delta_pause) {
  if (turn.dify) {
    relay_dify_chat(*turn.dify, sink);
  } else {
    run_rules(turn, sink, delta_pause);
  }
}

}  // namespace tarnwell::assistant
