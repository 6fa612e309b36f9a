/*
 * Tests how a registered Api route runs against a request: dispatch for plain replies,
 * dispatch_stream for event streams and dispatch_upload for multipart files. FakeRequest supplies
 * path segments, headers and a body, and a static authenticate accepts only the token "good" as
 * user 7. Every answer is an envelope of data, message and code, which parsed merges with the HTTP
 * status for one comparison. Upload tests first feed an UploadReceiver, which spools file parts
 * into a temporary directory until the handler takes the file.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>

#include "core/dispatch.hpp"
#include "core/upload.hpp"
#include "test_support.hpp"

namespace tarnwell::test {
namespace {

// A request as an engine binding would present it.
struct FakeRequest : IncomingRequest {
  std::vector<std::string> segments;
  // std::less<> lets header() look a name up by string_view without building a string.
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

  static std::optional<SignedInUser> authenticate(Connection&, std::string_view token) {
    // Any other token fails; the ids 7 and 1 are what handlers see as the caller.
    return token == "good" ? std::optional(SignedInUser{7, 1}) : std::nullopt;
  }
  static json parsed(const RawReply& reply) {
    json body = json::parse(reply.body);
    // Adds the HTTP status to the body so a whole answer compares in one EXPECT_EQ.
    body["status"] = reply.status;
    return body;
  }
  json run(const Route& route, const FakeRequest& request) {
    return parsed(dispatch(route, request, database_, authenticate));
  }

  TempDir dir_;
  Database database_;
  crypto::SecretBox secrets_;
  Config config_;
};

TEST_F(DispatchTest, NamesPathParametersInPatternOrder) {
  Api api(config_, secrets_);
  api.get("/projects/:id/payments/:record_id", [](RequestContext& ctx) {
    // The parameters are returned in reverse order, so the check proves lookup by name rather than
    // by position.
    return Reply{json{ctx.param("record_id"), ctx.param("id"), ctx.user_id()}};
  });
  const Route& route = api.routes().at(0);
  // Registration prefixes /api/v1 and records parameter names in pattern order; segments follow
  // the same order, so "12" is id and "34" is record_id.
  EXPECT_EQ(route.pattern, "/api/v1/projects/:id/payments/:record_id");
  EXPECT_EQ(route.param_names, (std::vector<std::string>{"id", "record_id"}));

  FakeRequest request;
  request.segments = {"12", "34"};
  request.headers["Authorization"] = "Bearer good";
  EXPECT_EQ(run(route, request), (json{{"data", {"34", "12", 7}}, {"message", "成功"}, {"code", 0}, {"status", 200}}));
}

TEST_F(DispatchTest, RefusesBadPatterns) {
  Api api(config_, secrets_);
  // A repeated parameter name and an empty one are both rejected when the route is registered.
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
  // A missing token and a rejected one both give 401 and code 40101 with different messages, and
  // an unexpected body field gives 400. An unknown parameter name is answered as a generic 500,
  // and data is null in every case.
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

FakeRequest signed_in() {
  FakeRequest request;
  request.headers["Authorization"] = "Bearer good";
  return request;
}

// Everything a producer wrote, as the client would read it.
std::string produced(const Producer& producer) {
  EventSink sink;
  producer(sink);
  sink.finish();
  std::string text;
  char buffer[256];
  std::size_t written = 0;
  while (sink.pull(buffer, sizeof buffer, written) == EventSink::Pull::data) text.append(buffer, written);
  return text;
}

TEST_F(DispatchTest, StreamRouteLoadsWithTheCallerThenHandsOverAProducer) {
  Api api(config_, secrets_);
  api.stream("/projects/:id/events", [](RequestContext& ctx) -> std::variant<Reply, Producer> {
    // The handler checks the parameter and queries the database before any stream exists, so a
    // failure here becomes an ordinary reply.
    if (ctx.param("id") != "5") not_found("项目不存在");
    auto row = ctx.db().query("SELECT ? * 10 AS score", ctx.user_id());
    row.step();
    std::int64_t score = row.integer("score");
    // The producer captures copies of the user id and score, not ctx.
    return Producer([user = ctx.user_id(), score](EventSink& sink) {
      // The second event is sent only if the first was accepted.
      if (sink.send({{"user", user}, {"score", score}})) sink.send({{"done", true}});
    });
  });
  const Route& route = api.routes().at(0);
  EXPECT_EQ(route.method, Method::get);

  FakeRequest request = signed_in();
  request.segments = {"5"};
  auto started = dispatch_stream(route, request, database_, authenticate);
  ASSERT_TRUE(std::holds_alternative<Producer>(started));
  // The score is 7 × 10 = 70; keys come out sorted, as json serializes objects by key.
  EXPECT_EQ(produced(std::get<Producer>(started)), "data: {\"score\":70,\"user\":7}\n\ndata: {\"done\":true}\n\n");

  FakeRequest anonymous;
  anonymous.segments = {"5"};
  request.segments = {"6"};
  // Without a token the request stops at 401 before the handler; with id 6 the handler's not_found
  // becomes a 404 RawReply instead of a producer.
  for (const auto& [refused, status] : {std::pair{&anonymous, 401}, std::pair{&request, 404}}) {
    auto answer = dispatch_stream(route, *refused, database_, authenticate);
    ASSERT_TRUE(std::holds_alternative<RawReply>(answer)) << status;
    EXPECT_EQ(parsed(std::get<RawReply>(answer))["status"], status);
  }
}

class UploadDispatchTest : public DispatchTest {
 protected:
  UploadDispatchTest() {
    std::filesystem::create_directories(tmp_);
    std::filesystem::create_directories(store_);
  }

  // A route storing the file under the caller's id, with a 16-byte limit.
  const Route& storing_route() {
    api_.upload(
        "/files",
        [store = store_](RequestContext& ctx, UploadedFile& file) {
          // take() hands over the spooled temporary file, and renaming moves it out of tmp_, which
          // is why tmp_ is empty afterwards.
          std::filesystem::rename(file.take(), store / id_text(ctx.user_id()));
          return Reply{{{"name", file.file_name()}, {"size", file.size()}, {"note", file.field("note").value_or("")}},
                       "上传成功",
                       201};
        },
        16);
    return api_.routes().back();
  }

  // Receives a form with a note and, unless `content` is empty, a file sent in two pieces.
  std::unique_ptr<UploadReceiver> receive(const Route& route, const std::string& content) {
    auto receiver = std::make_unique<UploadReceiver>(tmp_, route.body_limit);
    // A plain field with no file name or content type, at offset 0.
    receiver->add("note", nullptr, nullptr, "备注", std::string("备注").size(), 0);
    std::size_t half = content.size() / 2;
    if (!content.empty()) {
      receiver->add("file", "../报告.txt", "text/plain", content.data(), half, 0);
      // The last argument is the piece's offset: for 16 bytes half is 8, so bytes 8 to 15 follow
      // bytes 0 to 7.
      receiver->add("file", "../报告.txt", "text/plain", content.data() + half, content.size() - half, half);
    }
    return receiver;
  }

  std::size_t files_in(const std::filesystem::path& dir) const {
    return static_cast<std::size_t>(
        std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()));
  }

  Api api_{config_, secrets_};
  std::filesystem::path tmp_ = dir_.path() / "tmp";
  std::filesystem::path store_ = dir_.path() / "store";
};

TEST_F(UploadDispatchTest, UploadRouteStoresTheFileAndRefusesOneOverItsLimit) {
  const Route& route = storing_route();
  EXPECT_EQ(route.method, Method::post);
  EXPECT_EQ(route.body_limit, 16u);

  // Exactly 16 bytes, equal to the limit, is accepted.
  auto receiver = receive(route, "sixteen bytes!!!");
  ASSERT_EQ(receiver->outcome(), UploadReceiver::Outcome::ok);
  json answer = parsed(dispatch_upload(route, signed_in(), receiver->finish(), database_, authenticate));
  // The reply echoes the file name as sent, "../" included, while the stored file is named by the
  // user id.
  EXPECT_EQ(answer, (json{{"data", {{"name", "../报告.txt"}, {"size", 16}, {"note", "备注"}}},
                          {"message", "上传成功"},
                          {"code", 0},
                          {"status", 201}}));
  std::ifstream stored(store_ / "7");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(stored), {}), "sixteen bytes!!!");
  EXPECT_EQ(files_in(tmp_), 0u);

  auto over = receive(route, "seventeen bytes!!");
  // 17 bytes is one over the limit; the file is dropped and nothing of it stays in tmp_.
  EXPECT_EQ(over->outcome(), UploadReceiver::Outcome::file_too_large);
  EXPECT_FALSE(over->finish().has_file());
  EXPECT_EQ(files_in(tmp_), 0u) << "nothing of the refused file is left";
}

TEST_F(UploadDispatchTest, UploadRouteRefusesStrangersAndFormsWithoutAFile) {
  const Route& route = storing_route();
  struct Case {
    const char* name;
    FakeRequest request;
    std::string content;
    int status;
  };
  // The anonymous case sends a file and still gets 401; the signed-in case sends no file and gets
  // 400.
  for (const Case& c : {Case{"anonymous", FakeRequest{}, "data", 401}, Case{"no file", signed_in(), "", 400}}) {
    auto receiver = receive(route, c.content);
    EXPECT_EQ(parsed(dispatch_upload(route, c.request, receiver->finish(), database_, authenticate))["status"],
              c.status)
        << c.name;
  }
  EXPECT_EQ(files_in(store_), 0u);
}

TEST_F(UploadDispatchTest, UploadLimitNeverExceedsTheServiceLimit) {
  api_.upload(
      "/big", [](RequestContext&, UploadedFile&) { return Reply{}; }, config_.upload_limit * 2);
  // Asking for twice the service's upload_limit leaves the route capped at upload_limit itself.
  EXPECT_EQ(api_.routes().back().body_limit, config_.upload_limit);
  api_.post("/json", [](RequestContext&) { return Reply{}; });
  EXPECT_EQ(api_.routes().back().body_limit, kJsonBodyLimit);
}

}  // namespace
}  // namespace tarnwell::test
