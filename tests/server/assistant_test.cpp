// The assistant's service routes: sessions per user, the per-user setting with its sealed key, report drafts.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "test_support.hpp"

namespace tarnwell::test {
namespace {

// Drives the assistant's HTTP routes through a running test service: saving and listing chat
// sessions, the per-user assistant setting, report drafts and the streaming chat endpoint. Each
// test makes users with user(), whose ApiClient carries that user's token, and reads answers
// through data() and message(). Sessions and settings belong to a user, so the same session id
// under two users names two records. The Dify key is checked both in each answer and in the raw
// database file; it appears in neither in clear, only as its mask.
class AssistantTest : public ServiceTest {};

// A one-message thread with an extra nested member. The equality checks later show that the thread
// comes back exactly as sent, unknown fields and the 1.5 number included.
json thread_with(const std::string& text) {
  return json::array({{{"id", "m1"},
                       {"role", "user"},
                       {"content", text},
                       {"suggestions", json::array()},
                       {"drafts", json::array()},
                       {"projectDraft", nullptr},
                       {"extra", {{"kept", 1.5}}}}});
}

TEST_F(AssistantTest, SessionsAreCreatedByTheirFirstSaveAndKeptPerUser) {
  ApiClient alice = user("alice");
  ApiClient bob = user("bob");
  // A new user has no sessions and gets an empty array, not an error.
  EXPECT_EQ(alice.get("/assistant/sessions").data(), json::array());

  // A PUT to an unknown id creates the session; null conversationId and provider come back as
  // null.
  auto first = alice.put("/assistant/sessions/s-1",
                         {{"conversationId", nullptr}, {"provider", nullptr}, {"thread", thread_with("你好")}});
  ASSERT_EQ(first.status, 200) << first.raw;
  EXPECT_EQ(first.data()["id"], "s-1");
  EXPECT_TRUE(first.data()["conversationId"].is_null());
  auto second = alice.put("/assistant/sessions/s-2",
                          {{"conversationId", "c-9"}, {"provider", "mock"}, {"thread", thread_with("第二个")}});
  ASSERT_EQ(second.status, 200);
  // Bob's session with the same id is his own.
  ASSERT_EQ(bob.put("/assistant/sessions/s-1", {{"thread", thread_with("bob")}}).status, 200);

  // Sessions are listed with the most recently saved first: s-2 before s-1 here, and once s-1 is
  // saved again it moves to the front.
  auto listed = alice.get("/assistant/sessions").data();
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0]["id"], "s-2");
  EXPECT_EQ(listed[0]["conversationId"], "c-9");
  EXPECT_EQ(listed[1]["thread"], thread_with("你好"));
  EXPECT_EQ(bob.get("/assistant/sessions").data()[0]["thread"], thread_with("bob"));

  // This update omits conversationId. The test checks only the new provider and the new order.
  auto updated = alice.put("/assistant/sessions/s-1", {{"provider", "dify"}, {"thread", thread_with("改")}});
  EXPECT_EQ(updated.data()["provider"], "dify");
  EXPECT_EQ(alice.get("/assistant/sessions").data()[0]["id"], "s-1");
}

TEST_F(AssistantTest, BadSessionRequestsAreRefused) {
  ApiClient alice = user("alice");
  struct Case {
    std::string path;
    json body;
    std::string message;
  };
  const std::vector<Case> cases{
      {"/assistant/sessions/a%20b", {{"thread", json::array()}}, "会话编号不正确"},
      {"/assistant/sessions/s", {{"thread", "x"}}, ""},
      {"/assistant/sessions/s", {{"conversationId", nullptr}}, "会话内容不能为空"},
      {"/assistant/sessions/s", {{"thread", json::array()}, {"owner", 1}}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body.dump());
    auto answer = alice.put(c.path, c.body);
    EXPECT_EQ(answer.status, 400);
    if (!c.message.empty()) {
      EXPECT_EQ(answer.message(), c.message);
    }
  }
  // Without a token, listing sessions answers 401.
  EXPECT_EQ(client().get("/assistant/sessions").status, 401);
}

TEST_F(AssistantTest, TheDifyKeyIsSealedAndAnsweredMasked) {
  ApiClient alice = user("alice");
  // Before any save, the setting answers defaults: mode none, 30000 ms and no updatedAt.
  auto defaults = alice.get("/auth/me/assistant-config").data();
  EXPECT_EQ(defaults["provider"], "none");
  EXPECT_EQ(defaults["dify"]["apiTimeout"], 30000);
  EXPECT_TRUE(defaults["updatedAt"].is_null());

  json body = {{"provider", "dify"},
               {"dify",
                {{"apiBaseUrl", "https://api.dify.ai"},
                 {"apiKey", "app-SECRETKEY9876"},
                 {"apiTimeout", 15000},
                 {"userPrefix", "team"}}}};
  auto saved = alice.put("/auth/me/assistant-config", body);
  ASSERT_EQ(saved.status, 200) << saved.raw;
  EXPECT_EQ(saved.data()["apiKeyMasked"], "app-****9876");
  EXPECT_TRUE(saved.data()["configured"].get<bool>());
  // The raw answer text is searched, not only the parsed masked field.
  EXPECT_EQ(saved.raw.find("SECRETKEY"), std::string::npos);

  // Not in the store in clear.
  std::ifstream db(dir_.path() / "tarnwell.db", std::ios::binary);
  // Reads the whole database file as bytes. The key must not appear there in clear, so what is
  // stored is not the plain text.
  std::stringstream bytes;
  bytes << db.rdbuf();
  EXPECT_EQ(bytes.str().find("SECRETKEY"), std::string::npos);

  // An empty key on a later save keeps the sealed key, which still masks the same.
  body["dify"]["apiKey"] = "";
  EXPECT_EQ(alice.put("/auth/me/assistant-config", body).data()["apiKeyMasked"], "app-****9876");
  // clearApiKey with an empty key removes the key, and the setting then stops counting as
  // configured.
  body["clearApiKey"] = true;
  auto cleared = alice.put("/auth/me/assistant-config", body).data();
  EXPECT_FALSE(cleared["hasApiKey"].get<bool>());
  EXPECT_FALSE(cleared["configured"].get<bool>());
  // A user who never saved a setting has no key.
  EXPECT_EQ(user("bob").get("/auth/me/assistant-config").data()["hasApiKey"], false);

  // A file address fails the scheme check with the same text the settings rules use.
  body["dify"]["apiBaseUrl"] = "file:///etc/passwd";
  auto refused = alice.put("/auth/me/assistant-config", body);
  EXPECT_EQ(refused.status, 400);
  EXPECT_EQ(refused.message(), "Dify API 地址必须以 http:// 或 https:// 开头");
}

TEST_F(AssistantTest, ReportDraftIsBuiltFromTheContext) {
  ApiClient alice = user("alice");
  std::string now = "2026-12-14T02:00:00.000Z";
  // The done task has a null completed_at and only an updated_at. The test checks only that a
  // daily draft is built from it.
  json context = {{"projects", json::array()},
                  {"tasks", json::array({{{"id", "1"},
                                          {"title", "整理发票"},
                                          {"status", "done"},
                                          {"priority", "low"},
                                          {"completed_at", nullptr},
                                          {"updated_at", now}}})}};
  auto answer = alice.post("/assistant/report-draft", {{"reportType", "daily"},
                                                       {"date", "2026-12-13T16:00:00.000Z"},
                                                       {"scope", "personal"},
                                                       {"projectNames", json::array()},
                                                       {"reportItems", json::array()},
                                                       {"context", context}});
  ASSERT_EQ(answer.status, 200) << answer.raw;
  const json& report = answer.data();
  EXPECT_EQ(report["report_type"], "daily");
  EXPECT_TRUE(report["markdown"].get<std::string>().starts_with("# 个人工作日报"));
  // Report ids start with "report-".
  EXPECT_TRUE(report["report_id"].get<std::string>().starts_with("report-"));
  // An unknown report type and a project scope with no project names are both refused with 400.
  EXPECT_EQ(alice.post("/assistant/report-draft", {{"reportType", "yearly"}}).status, 400);
  EXPECT_EQ(alice.post("/assistant/report-draft", {{"reportType", "daily"}, {"scope", "project"}}).message(),
            "项目汇报至少需要选择一个项目");
}

// Events of an SSE body, in order.
std::vector<std::pair<std::string, json>> events_of(const std::string& body) {
  // Pairs each data line with the latest event name seen, so a data line before any event line
  // gets "". Each data line must hold a whole JSON value; 7 and 6 are the lengths of "event: " and
  // "data: ".
  std::vector<std::pair<std::string, json>> events;
  std::istringstream lines(body);
  std::string line, name;
  while (std::getline(lines, line)) {
    if (line.starts_with("event: ")) name = line.substr(7);
    if (line.starts_with("data: ")) events.emplace_back(name, json::parse(line.substr(6)));
  }
  return events;
}

TEST_F(AssistantTest, ChatStreamsTheBuiltInAssistantsDeltasThenItsResult) {
  ApiClient alice = user("alice");
  // A raw client, so the Content-Type header and the SSE body can be read directly; the token is
  // attached by hand.
  httplib::Client http("127.0.0.1", server_.port());
  json request = {
      {"messages", json::array({{{"role", "user"}, {"content", "明天上午10点前提交周报；后天下午3点联系供应商"}}})},
      {"projectHints", json::array()},
      {"context", {{"projects", json::array()}, {"tasks", json::array()}}}};
  // One message holding two tasks separated by a semicolon.
  auto answer = http.Post("/api/v1/assistant/chat/stream", {{"Authorization", "Bearer " + alice.access_token()}},
                          request.dump(), "application/json");
  ASSERT_TRUE(answer);
  ASSERT_EQ(answer->status, 200) << answer->body;
  EXPECT_EQ(answer->get_header_value("Content-Type"), "text/event-stream");
  auto events = events_of(answer->body);
  ASSERT_GE(events.size(), 3u);
  // Every event but the last must be a delta from the built-in provider; the last must be done.
  for (std::size_t i = 0; i + 1 < events.size(); ++i) {
    EXPECT_EQ(events[i].first, "delta");
    EXPECT_EQ(events[i].second["provider"], "mock");
  }
  const json& result = events.back().second["result"];
  EXPECT_EQ(events.back().first, "done");
  // The last delta already holds the full reply that done repeats.
  EXPECT_EQ(result["reply"], events[events.size() - 2].second["text"]);
  EXPECT_EQ(result["drafts"].size(), 2u);

  // With no messages, the route answers a plain JSON 400 instead of a stream.
  request["messages"] = json::array();
  auto empty = http.Post("/api/v1/assistant/chat/stream", {{"Authorization", "Bearer " + alice.access_token()}},
                         request.dump(), "application/json");
  EXPECT_EQ(empty->status, 400);
  EXPECT_EQ(json::parse(empty->body)["message"], "请输入要发送的内容");
  // Without an Authorization header the stream route answers 401.
  EXPECT_EQ(http.Post("/api/v1/assistant/chat/stream", request.dump(), "application/json")->status, 401);
}

}  // namespace
}  // namespace tarnwell::test
