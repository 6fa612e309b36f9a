#include <gtest/gtest.h>

#include <fstream>

#include "test_support.hpp"

namespace tarnwell::test {
namespace {

class WebRootTest : public ::testing::Test {
 protected:
  WebRootTest() {
    std::filesystem::create_directories(root() / "assets");
    write(root() / "index.html", "<!doctype html><div id=\"app\"></div>");
    write(root() / "assets" / "index-abc123.js", "console.log(1)");
    write(root() / "assets" / "index-abc123.css", "body{}");
    write(root() / "about.html", "about page");
    // A secret next to the root that must never be reachable.
    write(dir_.path() / "secret.txt", "top secret");
    std::filesystem::create_symlink(dir_.path() / "secret.txt", root() / "assets" / "link.txt");
    Config config;
    config.web_root = root();
    server_ = std::make_unique<TestServer>(dir_.path() / "data", config);
  }
  std::filesystem::path root() const { return dir_.path() / "dist"; }
  static void write(const std::filesystem::path& file, const std::string& content) { std::ofstream(file) << content; }
  httplib::Result get(const std::string& path) {
    httplib::Client http("127.0.0.1", server_->port());
    return http.Get(path.c_str());
  }

  TempDir dir_;
  std::unique_ptr<TestServer> server_;
};

TEST_F(WebRootTest, ServesAssetsAndFallsBackToTheIndexDocument) {
  struct Case {
    const char* path;
    const char* body;
    const char* type;
  };
  const Case cases[] = {
      {"/", "<!doctype html><div id=\"app\"></div>", "text/html; charset=utf-8"},
      {"/assets/index-abc123.js", "console.log(1)", "text/javascript; charset=utf-8"},
      {"/assets/index-abc123.css", "body{}", "text/css; charset=utf-8"},
      {"/about", "about page", "text/html; charset=utf-8"},
      {"/todos", "<!doctype html><div id=\"app\"></div>", "text/html; charset=utf-8"},
      {"/projects/42/", "<!doctype html><div id=\"app\"></div>", "text/html; charset=utf-8"},
      {"/assets/missing-0000.js", "<!doctype html><div id=\"app\"></div>", "text/html; charset=utf-8"},
  };
  for (const Case& c : cases) {
    auto res = get(c.path);
    ASSERT_TRUE(res) << c.path;
    EXPECT_EQ(res->status, 200) << c.path;
    EXPECT_EQ(res->body, c.body) << c.path;
    EXPECT_EQ(res->get_header_value("Content-Type"), c.type) << c.path;
  }
  // The API keeps its own answers next to the web root.
  auto api = get("/api/v1/unknown");
  EXPECT_EQ(api->status, 404);
  EXPECT_TRUE(json::parse(api->body).contains("message"));
}

TEST_F(WebRootTest, NeverReadsOutsideTheRoot) {
  for (const char* path : {"/../secret.txt", "/assets/../../secret.txt", "/%2e%2e/secret.txt",
                           "/assets/%2e%2e/%2e%2e/secret.txt", "/..%5csecret.txt", "/assets/link.txt"}) {
    auto res = get(path);
    ASSERT_TRUE(res) << path;
    EXPECT_EQ(res->body.find("top secret"), std::string::npos) << path;
  }
  EXPECT_EQ(get("/../secret.txt")->status, 400);
}

}  // namespace
}  // namespace tarnwell::test
