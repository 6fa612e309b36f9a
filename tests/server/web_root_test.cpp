/*
 * Checks how the server serves a static web root next to its API. Each test builds a dist folder
 * with an index document, hashed assets, an about page, a large script, dot files, and a symlink
 * pointing at a secret outside the root. It then starts a TestServer with that folder as web_root.
 * Requests go through a raw httplib client with decompression off, so encodings and bodies are
 * seen as sent. The tests cover content types, the index fallback, traversal, dot files, security
 * headers, caching, ETag revalidation and encoding negotiation.
 */
#include <gtest/gtest.h>

#include <zlib.h>

#include <fstream>
#include <set>

#include "test_support.hpp"

namespace tarnwell::test {
namespace {

class WebRootTest : public ::testing::Test {
 protected:
  // server_ is built last, after every file exists, through a unique_ptr so construction can wait
  // until the constructor body runs.
  WebRootTest() {
    std::filesystem::create_directories(root() / "assets");
    write(root() / "index.html", "<!doctype html><div id=\"app\"></div>");
    write(root() / "assets" / "index-abc123.js", "console.log(1)");
    write(root() / "assets" / "index-abc123.css", "body{}");
    write(root() / "about.html", "about page");
    write(root() / "assets" / "vendor-def456.js", large_script());
    std::filesystem::create_directories(root() / ".git");
    write(root() / ".git" / "config", "[remote] url = secret");
    write(root() / ".env", "TOKEN=secret");
    write(root() / "assets" / ".hidden.js", "secret");
    // A secret next to the root that must never be reachable.
    write(dir_.path() / "secret.txt", "top secret");
    // The symlink sits inside the root but points outside it, so serving it would leak secret.txt.
    std::filesystem::create_symlink(dir_.path() / "secret.txt", root() / "assets" / "link.txt");
    Config config;
    config.web_root = root();
    // The store lives in data, a sibling of dist, so the database files are outside the web root.
    server_ = std::make_unique<TestServer>(dir_.path() / "data", config);
  }
  std::filesystem::path root() const { return dir_.path() / "dist"; }
  static void write(const std::filesystem::path& file, const std::string& content) { std::ofstream(file) << content; }
  httplib::Result get(const std::string& path, const httplib::Headers& headers = {}) {
    httplib::Client http("127.0.0.1", server_->port());
    // With decompression off, Content-Encoding and the compressed body arrive as the server sent
    // them.
    http.set_decompress(false);
    return http.Get(path.c_str(), headers);
  }
  static std::string large_script() {
    std::string text;
    // 400 near-identical lines give a body that compresses to well under a quarter of its size, as
    // the compression test requires.
    for (int i = 0; i < 400; ++i) text += "export const value" + std::to_string(i) + " = 'repeated text';\n";
    return text;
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
  // API paths keep JSON error bodies instead of getting the index fallback.
  EXPECT_TRUE(json::parse(api->body).contains("message"));
}

TEST_F(WebRootTest, NeverReadsOutsideTheRoot) {
  // Covers plain and percent-encoded dot segments, an encoded backslash and the symlink. Each may
  // fail in any way as long as the secret never appears.
  for (const char* path : {"/../secret.txt", "/assets/../../secret.txt", "/%2e%2e/secret.txt",
                           "/assets/%2e%2e/%2e%2e/secret.txt", "/..%5csecret.txt", "/assets/link.txt"}) {
    auto res = get(path);
    ASSERT_TRUE(res) << path;
    EXPECT_EQ(res->body.find("top secret"), std::string::npos) << path;
  }
  // The plain traversal is refused outright with 400.
  EXPECT_EQ(get("/../secret.txt")->status, 400);
}

std::string gunzip(const std::string& data) {
  z_stream stream{};
  // A windowBits of 15 + 16 makes zlib expect gzip framing with the largest window.
  inflateInit2(&stream, 15 + 16);
  // The output buffer is 1 MiB, and a single Z_FINISH call must reach the end of the stream.
  std::string out(1 << 20, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  int result = inflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  inflateEnd(&stream);
  // Any failure returns a marker string, so the comparison fails with a readable value.
  return result == Z_STREAM_END ? out : "<broken gzip>";
}

TEST_F(WebRootTest, NeverServesDotFiles) {
  // /%2egit/config checks that an encoded dot is treated like a plain one.
  for (const char* path : {"/.git/config", "/.env", "/assets/.hidden.js", "/.git/", "/%2egit/config"}) {
    auto res = get(path);
    ASSERT_TRUE(res) << path;
    EXPECT_EQ(res->status, 404) << path;
    EXPECT_EQ(res->body.find("secret"), std::string::npos) << path;
  }
}

TEST_F(WebRootTest, EveryAnswerCarriesTheSecurityHeaders) {
  // The list includes a 404 dot file and a 400 traversal, so error answers must carry the headers
  // too.
  for (const char* path : {"/", "/todos", "/assets/index-abc123.js", "/.env", "/../secret.txt"}) {
    auto res = get(path);
    ASSERT_TRUE(res) << path;
    std::string policy = res->get_header_value("Content-Security-Policy");
    for (const char* directive : {"default-src 'self'", "script-src 'self'", "style-src 'self'", "connect-src 'self'",
                                  "frame-src 'none'", "frame-ancestors 'none'"}) {
      EXPECT_NE(policy.find(directive), std::string::npos) << path << " lacks " << directive;
    }
    EXPECT_EQ(res->get_header_value("X-Content-Type-Options"), "nosniff") << path;
    EXPECT_EQ(res->get_header_value("Referrer-Policy"), "no-referrer") << path;
  }
}

TEST_F(WebRootTest, HashedAssetsAreKeptForAYearAndTheIndexNever) {
  struct Case {
    const char* path;
    const char* cache_control;
  };
  const Case cases[] = {
      {"/assets/index-abc123.js", "public, max-age=31536000, immutable"},
      {"/", "no-store"},
      {"/todos", "no-store"},
      {"/assets/missing-0000.js", "no-store"},  // the index document stands in for it
      {"/about", "no-cache"},
  };
  for (const Case& c : cases) EXPECT_EQ(get(c.path)->get_header_value("Cache-Control"), c.cache_control) << c.path;
}

TEST_F(WebRootTest, RevalidationAnswersNotModifiedUntilTheFileChanges) {
  auto first = get("/assets/index-abc123.css");
  std::string etag = first->get_header_value("ETag");
  ASSERT_FALSE(etag.empty());
  EXPECT_EQ(get("/assets/index-abc123.css", {{"If-None-Match", etag}})->status, 304);
  // An If-None-Match list matches when any of its entries equals the current ETag.
  EXPECT_EQ(get("/assets/index-abc123.css", {{"If-None-Match", "\"other\", " + etag}})->status, 304);
  EXPECT_EQ(get("/assets/index-abc123.css", {{"If-None-Match", "\"other\""}})->status, 200);
  // A 304 answer carries no body.
  EXPECT_TRUE(get("/assets/index-abc123.css", {{"If-None-Match", etag}})->body.empty());

  // Rewriting the file changes its ETag, so the old one no longer matches.
  write(root() / "assets" / "index-abc123.css", "body{color:red}");
  auto changed = get("/assets/index-abc123.css", {{"If-None-Match", etag}});
  EXPECT_EQ(changed->status, 200);
  EXPECT_EQ(changed->body, "body{color:red}");
  EXPECT_NE(changed->get_header_value("ETag"), etag);
}

TEST_F(WebRootTest, FilesAreCompressedWhenTheClientAcceptsIt) {
  struct Case {
    const char* accept;
    const char* encoding;
  };
  // No header gives the plain file, br wins when offered, and q=0 rules br out so gzip is used.
  const Case cases[] = {{"", ""}, {"gzip", "gzip"}, {"gzip, deflate, br", "br"}, {"br;q=0, gzip", "gzip"}};
  std::string plain = large_script();
  std::set<std::string> etags;
  for (const Case& c : cases) {
    httplib::Headers headers;
    if (*c.accept) headers.emplace("Accept-Encoding", c.accept);
    auto res = get("/assets/vendor-def456.js", headers);
    ASSERT_TRUE(res) << c.accept;
    EXPECT_EQ(res->get_header_value("Content-Encoding"), c.encoding) << c.accept;
    // Vary is set on every answer, the plain one included, so caches keep the versions apart.
    EXPECT_EQ(res->get_header_value("Vary"), "Accept-Encoding") << c.accept;
    if (std::string(c.encoding) == "gzip") {
      EXPECT_EQ(gunzip(res->body), plain);
    }
    if (*c.encoding) {
      // Compressed bodies must be under a quarter of the plain size.
      EXPECT_LT(res->body.size(), plain.size() / 4) << c.accept;
    } else {
      EXPECT_EQ(res->body, plain);
    }
    etags.insert(res->get_header_value("ETag"));
  }
  // Four requests use three encodings; the two gzip answers share one ETag.
  EXPECT_EQ(etags.size(), 3u);  // one per encoding
}

}  // namespace
}  // namespace tarnwell::test
