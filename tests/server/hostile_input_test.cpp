/*
 * Sends malformed, mistyped, oversized and injection-shaped requests as a signed-in user who owns
 * one task and one project. Each refused request must get the expected status and an envelope with
 * a message and null data. A snapshot of tasks, projects, members and profile must be unchanged
 * afterwards. Further tests check that SQL metacharacters are stored verbatim and that CORS
 * answers only the allowed origin.
 */
#include <gtest/gtest.h>

#include "test_support.hpp"

namespace tarnwell::test {
namespace {

class HostileInputTest : public ServiceTest {
 protected:
  // Creates the one task and one project whose ids the cases target.
  HostileInputTest() : api_(user("target")) {
    task_ = api_.post("/tasks", {{"title", "原样"}}).data()["id"];
    project_ = api_.post("/projects", {{"name", "原项目"}}).data()["id"];
  }
  // What the refused requests must leave untouched.
  json snapshot() const {
    // Collected as a JSON array of four parts and compared whole with the one taken before the
    // cases run.
    return {api_.get("/tasks").data(), api_.get("/projects").data(),
            api_.get("/projects/" + project_ + "/members").data(), api_.get("/auth/me").data()};
  }

  ApiClient api_;
  std::string task_;
  std::string project_;
};

TEST_F(HostileInputTest, RefusedWithAClear4xxAndNothingChanged) {
  json before = snapshot();
  struct Case {
    const char* name;
    std::string method;
    std::string path;
    std::string body;
    int status;
  };
  // 2 MiB, so the body-size limit answers 413 before any title-length check could give 400.
  const std::string big(2 * 1024 * 1024, 'x');
  // Ids that are not plain numbers, are negative or are too large to parse are answered 404 as
  // unknown resources, not 400.
  const std::vector<Case> cases = {
      {"malformed json", "POST", "/tasks", R"({"title": "未闭合")", 400},
      {"json array", "POST", "/tasks", R"(["title"])", 400},
      {"empty body", "POST", "/tasks", "", 400},
      {"unknown field", "POST", "/tasks", R"({"title":"x","creatorId":"2"})", 400},
      {"unknown field on update", "PUT", "/tasks/" + task_, R"({"project_id":"1"})", 400},
      {"wrong type title", "POST", "/tasks", R"({"title":42})", 400},
      {"wrong type status", "PUT", "/tasks/" + task_, R"({"status":["done"]})", 400},
      {"unknown status", "PUT", "/tasks/" + task_, R"({"status":"review'; DROP TABLE tasks;--"})", 400},
      {"bad due date", "PUT", "/tasks/" + task_, R"({"dueDate":"yesterday"})", 400},
      {"oversized title", "PUT", "/tasks/" + task_, R"({"title":")" + std::string(201, 'a') + R"("})", 400},
      {"oversized body", "POST", "/tasks", R"({"title":")" + big + R"("})", 413},
      {"sql in id", "GET", "/tasks/1%20OR%201=1", "", 404},
      {"sql in id update", "PUT", "/tasks/1'%20OR%20'1'='1", R"({"title":"x"})", 404},
      {"traversal in id", "GET", "/tasks/..%2F..%2Fetc%2Fpasswd", "", 404},
      {"negative id", "DELETE", "/tasks/-1", "", 404},
      {"huge id", "DELETE", "/tasks/99999999999999999999999", "", 404},
      {"sql in project filter", "GET", "/tasks?projectId=2%20OR%20true", "", 404},
      {"sql in status filter", "GET", "/projects?status=active'--", "", 400},
      {"member by sql", "POST", "/projects/" + project_ + "/members", R"({"userId":"' OR '1'='1","role":"admin"})",
       404},
      {"project wrong amount", "PUT", "/projects/" + project_, R"({"amount":"1e999"})", 400},
      {"project unknown key", "PUT", "/projects/" + project_, R"({"owner_id":"2"})", 400},
      {"profile wrong type", "PUT", "/auth/me", R"({"nickname":{"$ne":1}})", 400},
      {"nested reorder garbage", "POST", "/tasks/reorder", R"({"tasks":[{"id":{"x":1}}]})", 400},
      {"unknown route", "GET", "/tasks/1/../../users", "", 404},
  };
  for (const Case& c : cases) {
    // Dispatches on the case's method; anything other than GET, POST or PUT is sent as DELETE.
    Answer a = c.method == "GET"    ? api_.get(c.path)
               : c.method == "POST" ? api_.post_raw(c.path, c.body)
               : c.method == "PUT"  ? api_.put_raw(c.path, c.body)
                                    : api_.del(c.path);
    EXPECT_EQ(a.status, c.status) << c.name << ": " << a.raw;
    // Stops at the first case whose answer is not a JSON object, since the checks below index into
    // it.
    ASSERT_TRUE(a.body.is_object()) << c.name << ": every API answer is an envelope";
    EXPECT_FALSE(a.body["message"].get<std::string>().empty()) << c.name;
    // A refusal carries no data.
    EXPECT_TRUE(a.body["data"].is_null()) << c.name;
  }
  // No refused request may have changed anything visible through the snapshot.
  EXPECT_EQ(snapshot(), before);
}

TEST_F(HostileInputTest, SqlMetacharactersAreStoredAsPlainText) {
  const std::string title = "'); DROP TABLE tasks; -- \" OR 1=1 /* 注释 */";
  // The description mixes a literal backslash escape with printf format markers, which must also
  // be stored as plain text.
  Answer created = api_.post("/tasks", {{"title", title}, {"description", "\\x00 %s %n"}});
  ASSERT_EQ(created.status, 201) << created.raw;
  EXPECT_EQ(api_.get("/tasks/" + created.data()["id"].get<std::string>()).data()["title"], title);
  // Exactly two tasks, the fixture's and this one, so nothing was dropped or added.
  EXPECT_EQ(api_.get("/tasks").data().size(), 2u);
  // A quote-laden account and password still get 401.
  Answer login = client().post("/auth/login", {{"account", "target' --"}, {"password", "x' OR '1'='1"}});
  EXPECT_EQ(login.status, 401);
}

TEST_F(HostileInputTest, CorsAnswersOnlyAllowedOrigins) {
  httplib::Client http("127.0.0.1", server_.port());
  // A preflight from the allowed origin gets 204, that origin echoed back, and an allowed-headers
  // list including x-password-vault-token.
  auto allowed = http.Options("/api/v1/tasks", {{"Origin", "tarnwell://localhost"},
                                                {"Access-Control-Request-Method", "PUT"},
                                                {"Access-Control-Request-Headers", "authorization,content-type"}});
  ASSERT_TRUE(allowed);
  EXPECT_EQ(allowed->status, 204);
  EXPECT_EQ(allowed->get_header_value("Access-Control-Allow-Origin"), "tarnwell://localhost");
  EXPECT_NE(allowed->get_header_value("Access-Control-Allow-Headers").find("x-password-vault-token"),
            std::string::npos);

  // A request from another origin with a valid token is still answered, but without an
  // allow-origin header.
  auto foreign = http.Get("/api/v1/auth/me",
                          {{"Origin", "https://evil.example"}, {"Authorization", "Bearer " + api_.access_token()}});
  ASSERT_TRUE(foreign);
  EXPECT_FALSE(foreign->has_header("Access-Control-Allow-Origin"));
  auto foreign_preflight = http.Options("/api/v1/tasks", {{"Origin", "https://evil.example"}});
  // A preflight from another origin is refused outright with 403.
  EXPECT_EQ(foreign_preflight->status, 403);
}

}  // namespace
}  // namespace tarnwell::test
