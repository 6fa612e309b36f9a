/*
 * Provides the signed-in user's assistant endpoints: stored chat sessions, report drafts, a
 * streamed chat turn and per-user provider settings. Sessions are upserted by user and
 * client-chosen id, their thread is kept as JSON text, and they are listed newest first. A report
 * draft is built from the validated request fields plus a context object read from a second parse
 * of the body. A chat turn is planned inside the request, and the planned turn is then moved into
 * a producer that streams the events. Settings are loaded and saved through the API's SecretBox,
 * with the update inside a transaction.
 */
#include "assistant/assistant.hpp"

#include <algorithm>

#include "assistant/chat_turn.hpp"
#include "assistant/dify_settings.hpp"
#include "assistant/report_draft.hpp"
#include "assistant/settings_store.hpp"
#include "assistant/workspace_context.hpp"
#include "core/timefmt.hpp"

namespace tarnwell {

namespace {

using assistant::ZonedNow;

// The drawer shows 20; a few more cover sessions the client drops as unreadable.
constexpr int kListedSessions = 50;
// The longest session id accepted by session_id_of.
constexpr std::size_t kMaxSessionIdChars = 100;
// Between the built-in assistant's deltas, so its reply arrives as a stream.
constexpr auto kDeltaPause = std::chrono::milliseconds(40);
// The only values body.choice accepts for reportType and scope.
constexpr std::string_view kReportTypes[] = {"daily", "weekly", "monthly"};
constexpr std::string_view kReportScopes[] = {"personal", "project", "mixed"};

// Session ids are made by the client (UUIDs); anything else is no session of ours.
std::string session_id_of(RequestContext& ctx) {
  std::string id = ctx.param("id");
  // Letters, digits, '-', '_' and '.', up to 100 characters; an empty or longer id answers 400.
  bool valid = !id.empty() && id.size() <= kMaxSessionIdChars && std::ranges::all_of(id, [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.';
  });
  if (!valid) bad_request("会话编号不正确");
  return id;
}

// The stored thread is parsed without exceptions, so one row of bad text does not fail the whole
// list.
json session_json(Statement& row) {
  return {{"id", row.text("id")},
          {"conversationId", nullable(row.optional_text("conversation_id"))},
          {"provider", nullable(row.optional_text("provider"))},
          {"thread", json::parse(row.text("thread"), nullptr, false)},
          {"updatedAt", row.text("updated_at")}};
}

Reply list_sessions(RequestContext& ctx) {
  // Newest first, ties broken by id, and at most kListedSessions (50) rows.
  auto row = ctx.db().query(
      "SELECT id, conversation_id, provider, thread, updated_at FROM assistant_sessions "
      "WHERE user_id = ? ORDER BY updated_at DESC, id LIMIT ?",
      ctx.user_id(), kListedSessions);
  json sessions = json::array();
  while (row.step()) sessions.push_back(session_json(row));
  return {sessions};
}

Reply save_session(RequestContext& ctx) {
  std::string id = session_id_of(ctx);
  // The key list names the only fields the body may carry.
  JsonBody body = ctx.json_body({"conversationId", "provider", "thread"});
  const json* thread = body.array("thread", "会话内容");
  if (!thread) bad_request("会话内容不能为空");
  // A minimum of 0 lets empty strings through, and non_empty then turns them into nulls before
  // storage and the reply.
  auto conversation_id = body.text("conversationId", {.label = "会话编号", .min = 0, .max = 200});
  auto provider = body.text("provider", {.label = "AI 提供方", .min = 0, .max = 50});
  auto non_empty = [](const std::optional<std::string>& text) { return text && !text->empty() ? text : std::nullopt; };
  std::string now = iso_now();
  // The upsert is keyed on (user_id, id), so another user's identical id is a separate row, and
  // created_at is kept on update.
  ctx.db().execute(
      "INSERT INTO assistant_sessions (user_id, id, conversation_id, provider, thread, created_at, updated_at) "
      "VALUES (?, ?, ?, ?, ?, ?, ?) ON CONFLICT(user_id, id) DO UPDATE SET "
      "conversation_id = excluded.conversation_id, provider = excluded.provider, thread = excluded.thread, "
      "updated_at = excluded.updated_at",
      ctx.user_id(), id, non_empty(conversation_id), non_empty(provider), thread->dump(), now, now);
  // The reply mirrors what was stored, including the same timestamp.
  return {{{"id", id},
           {"conversationId", nullable(non_empty(conversation_id))},
           {"provider", nullable(non_empty(provider))},
           {"thread", *thread},
           {"updatedAt", now}}};
}

assistant::ReportRequest report_request_of(const JsonBody& body, const ZonedNow& now) {
  assistant::ReportRequest request;
  // A missing reportType becomes an empty string, which is then refused.
  request.report_type = body.choice("reportType", "报告类型", kReportTypes).value_or("");
  if (request.report_type.empty()) bad_request("请选择报告类型");
  request.scope = body.choice("scope", "汇报范围", kReportScopes).value_or("personal");
  Patch<std::string> date = body.instant("date", "报告日期");
  // A given date is converted to a calendar day at now's UTC offset. For example, 20:00 UTC at an
  // offset of 480 minutes lands on the next day. With no date, the current local day is used.
  request.day = date.value ? assistant::day_of_instant(*assistant::parse_instant(*date.value, 0), now.offset_minutes)
                           : assistant::local_day(now);
  if (body.has("projectNames")) {
    // Non-string and empty names are skipped silently.
    for (const auto& name : *body.array("projectNames", "关联项目")) {
      if (name.is_string() && !name.get_ref<const std::string&>().empty()) request.project_names.push_back(name);
    }
  }
  // The check runs after filtering, so a project scope whose names were all empty still fails.
  if (request.scope == "project" && request.project_names.empty()) bad_request("项目汇报至少需要选择一个项目");
  request.date_text = assistant::format_day(request.day);
  return request;
}

Reply report_draft(RequestContext& ctx) {
  JsonBody body = ctx.json_body({"reportType", "date", "scope", "projectNames", "reportItems", "context"});
  ZonedNow now = assistant::system_now();
  auto request = report_request_of(body, now);
  // The raw body is parsed again because context is read from the JSON itself, not through
  // JsonBody.
  json raw = json::parse(ctx.body());
  auto context = assistant::read_context(raw.value("context", json()), json(), now.offset_minutes);
  // The draft id is "report-" followed by the first 16 characters of a random token.
  return {assistant::build_report_draft(request, context, now, "report-" + crypto::random_token().substr(0, 16))};
}

}  // namespace

void register_assistant_routes(Api& api) {
  // The lambdas below capture this reference, so the SecretBox must outlive the registered routes.
  const crypto::SecretBox& secrets = api.secrets();
  api.get("/assistant/sessions", list_sessions);
  api.put("/assistant/sessions/:id", save_session);
  api.post("/assistant/report-draft", report_draft);
  // The turn is planned with the request's connection; the producer streams without one.
  api.stream(
      "/assistant/chat/stream",
      [&secrets](RequestContext& ctx) -> std::variant<Reply, Producer> {
        // Planning uses ctx and its database here, and the producer captures only the moved turn.
        auto turn = assistant::plan_chat_turn(ctx, secrets, assistant::system_now());
        return Producer([turn = std::move(turn)](EventSink& sink) {
          assistant::run_chat_turn(
              turn, [&sink](const assistant::WireEvent& event) { return sink.send(event.name, event.data); },
              kDeltaPause);
        });
      },
      Access::signed_in, Method::post);
  api.get("/auth/me/assistant-config", [&secrets](RequestContext& ctx) {
    auto stored = assistant::load_settings(ctx.db(), secrets, ctx.user_id());
    return Reply{assistant::settings_json(stored.settings, stored.updated_at)};
  });
  api.put("/auth/me/assistant-config", [&secrets](RequestContext& ctx) {
    // Parsed without exceptions. Unknown keys are checked only for an object, and any body is left
    // to apply_settings_update to accept or reject.
    json body = json::parse(ctx.body(), nullptr, false);
    if (body.is_object()) reject_unknown_keys(body, {"provider", "clearApiKey", "dify"});
    // Load and save share one transaction, so the update is applied to the settings just read.
    Transaction tx(ctx.db());
    auto stored = assistant::load_settings(ctx.db(), secrets, ctx.user_id());
    auto next = assistant::apply_settings_update(stored.settings, body);
    // An error string answers 400 before the commit, so nothing is saved.
    if (auto* error = std::get_if<std::string>(&next)) bad_request(*error);
    const auto& settings = std::get<assistant::DifySettings>(next);
    std::string updated_at = assistant::save_settings(ctx.db(), secrets, ctx.user_id(), settings);
    tx.commit();
    return Reply{assistant::settings_json(settings, updated_at), "AI 配置已更新"};
  });
}

}  // namespace tarnwell
