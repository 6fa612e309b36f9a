/*
 * Tests AssetStore, which answers a request path with an entry from an asset table, along with
 * percent_decode and content_type_for. The lookup cases set the routing rules. An existing file is
 * served as it is, and a bare name finds its .html or index.html form. Any other path falls back
 * to /index.html. Malformed escapes answer 400, and a missing index or a corrupt stream answers
 * 500.
 */
#include <gtest/gtest.h>

#include "brotli_fixture.hpp"
#include "shell/assets.hpp"

namespace tarnwell::shell {
namespace {

using testing::AssetTable;
using testing::brotli;

const std::string kIndex = "<!doctype html><div id=\"app\"></div>";
// Both start with the leading bytes content_type_for inspects. kPng is stored under a .bin name,
// so only those bytes can decide its type.
const std::string kWebp = std::string("RIFF\x24\0\0\0WEBPVP8 ", 16) + "pixels";
const std::string kPng = std::string("\x89PNG\r\n\x1a\n", 8) + "rest";

AssetTable interface_table() {
  return {
      {"/index.html", kIndex},
      {"/tarnwell.svg", "<svg/>"},
      {"/assets/index-AbCd12_-.js", "export {}"},
      {"/assets/index-36wwYCxL.css", "body{}"},
      {"/assets/lobby-background-BnQf0i7w.webp", kWebp},
      {"/assets/picture.bin", kPng},
      {"/assets/blob.bin", std::string("\0\1\2", 3)},
      {"/about.html", "about"},
      {"/docs/index.html", "docs"},
      {"/a b.js", "spaced"},
      {"/中文.js", "wide"},
  };
}

struct LookupCase {
  std::string path;
  std::string key;
  std::string content_type;
};

// gtest uses this PrintTo to name each parameter by its path instead of dumping the struct.
void PrintTo(const LookupCase& lookup, std::ostream* out) { *out << '"' << lookup.path << '"'; }

class AssetLookup : public ::testing::TestWithParam<LookupCase> {};

TEST_P(AssetLookup, ServesTheExpectedEntry) {
  const auto table = interface_table();
  const AssetStore store(table.entries());
  const auto& expected = GetParam();
  const auto answer = store.respond(expected.path);
  EXPECT_EQ(answer.status, 200);
  EXPECT_EQ(answer.key, expected.key);
  EXPECT_EQ(answer.content_type, expected.content_type);
}

// Empty, root and doubled slashes reach the index, and a trailing slash after a file is dropped.
// The leading slash is optional, /about finds about.html and /docs finds docs/index.html. Escapes
// are decoded before lookup, while an escaped parent-directory climb and an escaped NUL fall back
// to the index instead of reaching another file.
INSTANTIATE_TEST_SUITE_P(
    Paths, AssetLookup,
    ::testing::Values(
        LookupCase{"", "/index.html", "text/html"}, LookupCase{"/", "/index.html", "text/html"},
        LookupCase{"//", "/index.html", "text/html"}, LookupCase{"/index.html", "/index.html", "text/html"},
        LookupCase{"/todos", "/index.html", "text/html"}, LookupCase{"/projects/42/", "/index.html", "text/html"},
        // A script that is not in the table is a route like any other, never an error.
        LookupCase{"/assets/Missing-00000000.js", "/index.html", "text/html"},
        LookupCase{"/assets/index-AbCd12_-.js", "/assets/index-AbCd12_-.js", "text/javascript"},
        LookupCase{"/assets/index-AbCd12_-.js/", "/assets/index-AbCd12_-.js", "text/javascript"},
        LookupCase{"assets/index-AbCd12_-.js", "/assets/index-AbCd12_-.js", "text/javascript"},
        LookupCase{"/assets/index-36wwYCxL.css", "/assets/index-36wwYCxL.css", "text/css"},
        LookupCase{"/tarnwell.svg", "/tarnwell.svg", "image/svg+xml"},
        LookupCase{"/assets/lobby-background-BnQf0i7w.webp", "/assets/lobby-background-BnQf0i7w.webp", "image/webp"},
        LookupCase{"/assets/picture.bin", "/assets/picture.bin", "image/png"},
        LookupCase{"/assets/blob.bin", "/assets/blob.bin", "application/octet-stream"},
        LookupCase{"/about", "/about.html", "text/html"}, LookupCase{"/docs", "/docs/index.html", "text/html"},
        LookupCase{"/docs/", "/docs/index.html", "text/html"}, LookupCase{"/a%20b.js", "/a b.js", "text/javascript"},
        LookupCase{"/%E4%B8%AD%E6%96%87.js", "/中文.js", "text/javascript"},
        LookupCase{"/%61bout", "/about.html", "text/html"},
        LookupCase{"/%2e%2e/%2e%2e/etc/passwd", "/index.html", "text/html"},
        LookupCase{"/x%00.js", "/index.html", "text/html"}));

TEST(AssetLookupFailures, MalformedEscapesAnswerBadRequest) {
  const auto table = interface_table();
  const AssetStore store(table.entries());
  // Each path has a % not followed by two hex digits; the answer is 400 with no key, not the index
  // fallback.
  for (const std::string path : {"/%", "/%4", "/%zz", "/a%G0", "/100%"}) {
    const auto answer = store.respond(path);
    EXPECT_EQ(answer.status, 400) << path;
    EXPECT_TRUE(answer.key.empty()) << path;
  }
}

TEST(AssetLookupFailures, BodiesAreTheOriginalBytes) {
  const auto table = interface_table();
  const AssetStore store(table.entries());
  EXPECT_EQ(store.respond("/").body, kIndex);
  EXPECT_EQ(store.respond("/assets/lobby-background-BnQf0i7w.webp").body, kWebp);
}

TEST(AssetLookupFailures, WithoutAnIndexOnlyExistingAssetsAreServed) {
  const AssetTable table{{"/assets/app.js", "x"}};
  const AssetStore store(table.entries());
  EXPECT_EQ(store.respond("/assets/app.js").status, 200);
  // With no /index.html, an unmatched path has nothing to fall back on, so it answers 500 rather
  // than 200.
  EXPECT_EQ(store.respond("/todos").status, 500);
  EXPECT_EQ(store.respond("/").status, 500);
}

// Each entry is broken in another way: a stream that is not Brotli, a decoded size smaller or
// larger than the recorded third argument, and a stream cut to four bytes. All must answer 500.
TEST(AssetLookupFailures, CorruptStreamsAnswerAnErrorInsteadOfCrashing) {
  AssetTable table{};
  table.add("/index.html", "not brotli at all", 40);
  table.add("/short.js", brotli("twelve bytes"), 5);   // recorded size too small
  table.add("/long.js", brotli("twelve bytes"), 100);  // recorded size too large
  table.add("/cut.js", brotli(std::string(5000, 'x')).substr(0, 4), 5000);
  const AssetStore store(table.entries());
  for (const std::string path : {"/", "/short.js", "/long.js", "/cut.js"}) {
    EXPECT_EQ(store.respond(path).status, 500) << path;
  }
}

TEST(PercentDecode, DecodesEscapesAndRejectsMalformedOnes) {
  // Hex digits may be either case, a plus stays a plus in a path, and %2F decodes to a slash; a %
  // without two hex digits gives nullopt.
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases{
      {"", ""},     {"plain/path", "plain/path"}, {"%41%62c", "Abc"},   {"%e4%b8%ad", "中"},   {"a+b", "a+b"},
      {"%2F", "/"}, {"%", std::nullopt},          {"%4", std::nullopt}, {"%4g", std::nullopt}, {"x%", std::nullopt},
  };
  for (const auto& [input, expected] : cases) EXPECT_EQ(percent_decode(input), expected) << input;
}

TEST(ContentType, ExtensionFirstThenFirstBytes) {
  // The extension decides first; leading bytes are inspected only when no known extension is
  // present, and four bytes of RIFF are too few to be WebP.
  EXPECT_EQ(content_type_for("/a.html", kPng), "text/html");  // the extension wins over the bytes
  EXPECT_EQ(content_type_for("/a.webp", kWebp), "image/webp");
  EXPECT_EQ(content_type_for("/a.webp", "RIFF"), "application/octet-stream");  // too short to be WebP
  EXPECT_EQ(content_type_for("/font", "wOF2...."), "font/woff2");
  EXPECT_EQ(content_type_for("/a.jpg", "\xff\xd8\xff\xe0"), "image/jpeg");
  EXPECT_EQ(content_type_for("/nothing", ""), "application/octet-stream");
}

}  // namespace
}  // namespace tarnwell::shell
