/*
 * Runs the request engine on a loopback port and talks to it over HTTP. It has a real route
 * resolver, one event-stream route and one upload route limited to 1024 bytes. Tokens are checked
 * by a stub that accepts only good and maps it to user 7. The tests check event framing, the 401
 * and 404 envelopes and the upload size limit. They also check that staged upload files never stay
 * in the temp directory.
 */
#include "core/engine_binding.hpp"

#include <gtest/gtest.h>
#include <httplib.h>

#include "test_support.hpp"

namespace tarnwell::test {
namespace {

// Feature routes of every kind served by the engine, as the service binds them.
class EngineBindingTest : public ::testing::Test {
 protected:
  // Members are built in declaration order, so dir_, tmp_ and store_ exist before database_ opens
  // its file and before the engine starts.
  EngineBindingTest() : database_(dir_.path() / "test.db") {
    std::filesystem::create_directories(store_);
    Api api(config_, secrets_);
    // Sends at most two ticks and stops early once send reports false.
    api.stream("/ticks", [](RequestContext& ctx) -> std::variant<Reply, Producer> {
      return Producer([user = ctx.user_id()](EventSink& sink) {
        for (int tick = 1; tick <= 2 && sink.send({{"user", user}, {"tick", tick}}); ++tick) {
        }
      });
    });
    api.upload(
        "/files",
        [store = store_](RequestContext&, UploadedFile& file) {
          // Moving the staged file out of the engine's temp directory is what leaves tmp_ empty
          // after a stored upload.
          std::filesystem::rename(file.take(), store / "kept");
          return Reply{{{"size", file.size()}}, "上传成功", 201};
        },
        1024);
    resolver_.emplace(
        api.routes(), database_,
        [](Connection&, std::string_view token) {
          // Only the token good signs in, as user 7; any other token resolves to nobody and the
          // caller gets 401.
          return token == "good" ? std::optional(SignedInUser{7, 1}) : std::nullopt;
        },
        config_.allowed_origins, std::nullopt);
    engine::EngineOptions options;
    options.temp_dir = tmp_;
    engine_.emplace(
        options, [this](const engine::Request& request) { return resolver_->resolve(request); },
        cors_headers(config_.allowed_origins));
    // Port 0 lets the system pick a free port, and bind returns the one chosen.
    port_ = engine_->bind("127.0.0.1", 0);
    engine_->start();
  }
  // Stops the engine in the destructor body, before resolver_ and the other members its handler
  // calls into are destroyed.
  ~EngineBindingTest() override { engine_->stop(); }

  httplib::Result upload(const std::string& content, const std::string& token) {
    httplib::Client client("127.0.0.1", port_);
    // A plain text field comes before the file part, so the upload route must handle mixed
    // multipart forms.
    httplib::MultipartFormDataItems form = {{"note", "备注", "", ""}, {"file", content, "a.txt", "text/plain"}};
    return client.Post("/api/v1/files", {{"Authorization", "Bearer " + token}}, form);
  }

  std::size_t files_in(const std::filesystem::path& dir) const {
    return static_cast<std::size_t>(
        std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()));
  }

  TempDir dir_;
  std::filesystem::path tmp_ = dir_.path() / "tmp";
  std::filesystem::path store_ = dir_.path() / "store";
  Config config_;
  Database database_;
  // The comma operator runs crypto::initialize before the key is loaded from, or created at,
  // dir_/key.
  crypto::SecretBox secrets_ = (crypto::initialize(), crypto::SecretBox::load_or_create(dir_.path() / "key"));
  std::optional<RouteResolver> resolver_;
  std::optional<engine::Engine> engine_;
  int port_ = 0;
};

TEST_F(EngineBindingTest, StreamsEventsToASignedInCaller) {
  httplib::Client client("127.0.0.1", port_);
  auto events = client.Get("/api/v1/ticks", {{"Authorization", "Bearer good"}});
  ASSERT_TRUE(events);
  EXPECT_EQ(events->status, 200);
  EXPECT_EQ(events->get_header_value("Content-Type"), "text/event-stream; charset=utf-8");
  // Two events, each one data line of JSON followed by a blank line.
  EXPECT_EQ(events->body, "data: {\"tick\":1,\"user\":7}\n\ndata: {\"tick\":2,\"user\":7}\n\n");

  auto refused = client.Get("/api/v1/ticks");
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 401);
  EXPECT_EQ(json::parse(refused->body)["code"], 40101);
}

TEST_F(EngineBindingTest, UploadsAreStoredOrRefusedLeavingNothingBehind) {
  struct Case {
    const char* name;
    std::size_t size;
    const char* token;
    int status;
    const char* message;
  };
  // Order matters: both refused cases run before the stored one, so kept is written once. 1025 is
  // one byte over the route limit, while 1024 is exactly at it and accepted.
  for (const Case& c :
       {Case{"over the route's limit", 1025, "good", 413, "上传文件过大"},
        Case{"anonymous", 10, "stale", 401, "登录已过期，请重新登录"}, Case{"stored", 1024, "good", 201, "上传成功"}}) {
    auto answer = upload(std::string(c.size, 'u'), c.token);
    ASSERT_TRUE(answer) << c.name;
    EXPECT_EQ(answer->status, c.status) << c.name;
    EXPECT_EQ(json::parse(answer->body)["message"], c.message) << c.name;
    // Whether the upload was refused or stored, no staged file may remain in tmp_.
    EXPECT_EQ(files_in(tmp_), 0u) << c.name;
  }
  EXPECT_EQ(std::filesystem::file_size(store_ / "kept"), 1024u);
}

TEST_F(EngineBindingTest, UnknownApiPathsAndOtherBodiesGetEnvelopes) {
  httplib::Client client("127.0.0.1", port_);
  // A path beyond the stream route matches no route and gets the 40400 envelope.
  auto unknown = client.Get("/api/v1/ticks/extra");
  ASSERT_TRUE(unknown);
  EXPECT_EQ(unknown->status, 404);
  EXPECT_EQ(json::parse(unknown->body)["code"], 40400);
  // A JSON body sent to an upload route is refused with 400 and a non-empty message instead of
  // reaching the handler.
  auto not_an_upload = client.Post("/api/v1/files", {{"Authorization", "Bearer good"}}, "{}", "application/json");
  ASSERT_TRUE(not_an_upload);
  EXPECT_EQ(not_an_upload->status, 400);
  EXPECT_FALSE(json::parse(not_an_upload->body)["message"].get<std::string>().empty());
}

}  // namespace
}  // namespace tarnwell::test
