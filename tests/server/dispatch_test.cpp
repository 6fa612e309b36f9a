#include <gtest/gtest.h>

#include <map>

#include "core/dispatch.hpp"
#include "test_support.hpp"

namespace tarnwell::test {
namespace {

// A request as an engine binding would present it.
struct FakeRequest : IncomingRequest {
  std::vector<std::string> segments;
  std::map<std::string, std::string, std::less<>> headers;
  std::string body_text;
  std::string address = "127.0.0.1";

  std::string_view method() const override { return "GET"; }
  std::string_view path() const override { return "/api/v1/test"; }
  std::string path_segment(std::size_t index) const override { return segments.at(index); }
  std::optional<std::string> query(std::string_view) const override { return std::nullopt; }
  std::optional<std::string> header(std::string_view name) const override {
    auto it = headers.find(name);
    return it == headers.end() ? std::nullopt : std::optional(it->second);
  }
  const std::string& body() const override { return body_text; }
  const std::string& remote_address() const override { return address; }
};

class DispatchTest : public ::testing::Test {
 protected:
  DispatchTest()
      : database_(dir_.path() / "test.db"),
        secrets_((crypto::initialize(), crypto::SecretBox::load_or_create(dir_.path() / "key"))) {}

  json run(const Route& route, const FakeRequest& request) {
    RawReply reply = dispatch(route, request, database_, [](Connection&, std::string_view token) {
      return token == "good" ? std::optional(SignedInUser{7, 1}) : std::nullopt;
    });
    json body = json::parse(reply.body);
    body["status"] = reply.status;
    return body;
  }

  TempDir dir_;
  Database database_;
  crypto::SecretBox secrets_;
  Config config_;
};

TEST_F(DispatchTest, NamesPathParametersInPatternOrder) {
  Api api(config_, secrets_);
  api.get("/projects/:id/payments/:record_id", [](RequestContext& ctx) {
    return Reply{json{ctx.param("record_id"), ctx.param("id"), ctx.user_id()}};
  });
  const Route& route = api.routes().at(0);
  EXPECT_EQ(route.pattern, "/api/v1/projects/:id/payments/:record_id");
  EXPECT_EQ(route.param_names, (std::vector<std::string>{"id", "record_id"}));

  FakeRequest request;
  request.segments = {"12", "34"};
  request.headers["Authorization"] = "Bearer good";
  EXPECT_EQ(run(route, request), (json{{"data", {"34", "12", 7}}, {"message", "成功"}, {"code", 0}, {"status", 200}}));
}

TEST_F(DispatchTest, RefusesBadPatterns) {
  Api api(config_, secrets_);
  for (const char* pattern : {"/a/:id/b/:id", "/a/:/b"}) {
    EXPECT_THROW(api.get(pattern, [](RequestContext&) { return Reply{}; }), std::logic_error) << pattern;
  }
}

TEST_F(DispatchTest, AnswersEveryFailureAsAnEnvelope) {
  Api api(config_, secrets_);
  api.post("/body", [](RequestContext& ctx) { return Reply{ctx.json_body({"name"}).required_text("name", {"名称"})}; });
  api.get("/unknown-param", [](RequestContext& ctx) { return Reply{ctx.param("nope")}; });
  const Route& body_route = api.routes().at(0);
  const Route& param_route = api.routes().at(1);

  FakeRequest anonymous;
  FakeRequest expired = anonymous;
  expired.headers["Authorization"] = "Bearer stale";
  FakeRequest bad_body = anonymous;
  bad_body.headers["Authorization"] = "Bearer good";
  bad_body.body_text = R"({"other": 1})";

  struct Case {
    const Route& route;
    const FakeRequest& request;
    int status;
    int code;
    std::string message;
  };
  for (const Case& c : {Case{body_route, anonymous, 401, 40101, "请先登录"},
                        Case{body_route, expired, 401, 40101, "登录已过期，请重新登录"},
                        Case{body_route, bad_body, 400, 40000, "不支持的字段：other"},
                        Case{param_route, bad_body, 500, 50000, "服务器内部错误"}}) {
    json answer = run(c.route, c.request);
    EXPECT_EQ(answer["status"], c.status) << c.message;
    EXPECT_EQ(answer["code"], c.code) << c.message;
    EXPECT_EQ(answer["message"], c.message);
    EXPECT_TRUE(answer["data"].is_null());
  }
}

}  // namespace
}  // namespace tarnwell::test
