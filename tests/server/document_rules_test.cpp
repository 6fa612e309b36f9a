// Rules for serving and naming stored documents: ranges, headers, client file names, object keys, settings.
#include <gtest/gtest.h>
#include <sodium.h>

#include <chrono>
#include <string>
#include <vector>

#include "documents/byte_range.hpp"
#include "documents/category_tree.hpp"
#include "documents/content_headers.hpp"
#include "documents/file_names.hpp"
#include "documents/object_keys.hpp"
#include "documents/storage_settings.hpp"

namespace tarnwell::documents {
namespace {

// Each case runs one Range header through parse_range against a 100-byte object. It checks the
// kind and, when bytes are sent, the first byte and the length. A suffix such as "bytes=-10"
// starts at 100 - 10 = 90. An end past the object is cut to the last byte, so "bytes=95-500" gives
// 99 - 95 + 1 = 5 bytes. Surrounding spaces are tolerated.
TEST(ByteRange, HeadersAgainstAHundredByteObject) {
  struct Case {
    std::string header;
    RangeKind kind;
    std::uint64_t first;
    std::uint64_t length;
  };
  // A start that does not fit in 64 bits is treated as past the end, so the answer is
  // unsatisfiable. An end that overflows is cut like any other late end, so 0 to 2^64 yields the
  // whole 0-99 as a partial answer.
  const std::vector<Case> cases = {
      {"", RangeKind::whole, 0, 100},
      {"bytes=0-9", RangeKind::partial, 0, 10},
      {"bytes=90-", RangeKind::partial, 90, 10},
      {"bytes=95-500", RangeKind::partial, 95, 5},  // clamped to the end
      {"bytes=-10", RangeKind::partial, 90, 10},
      {"bytes=-1000", RangeKind::partial, 0, 100},  // suffix longer than the object
      {"bytes=99-99", RangeKind::partial, 99, 1},
      {" bytes= 5 - 6 ", RangeKind::partial, 5, 2},
      {"bytes=100-", RangeKind::unsatisfiable, 0, 0},
      {"bytes=18446744073709551616-", RangeKind::unsatisfiable, 0, 0},  // beyond 64 bits
      {"bytes=-0", RangeKind::unsatisfiable, 0, 0},
      {"bytes=0-18446744073709551616", RangeKind::partial, 0, 100},
      // Not honoured exactly: answered with the whole object.
      {"bytes=9-0", RangeKind::whole, 0, 100},
      {"bytes=0-1,5-6", RangeKind::whole, 0, 100},
      {"items=0-1", RangeKind::whole, 0, 100},
      {"bytes=a-b", RangeKind::whole, 0, 100},
      {"bytes=-", RangeKind::whole, 0, 100},
      {"bytes=+1-2", RangeKind::whole, 0, 100},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.header);
    RangeRequest request = parse_range(c.header, 100);
    EXPECT_EQ(request.kind, c.kind);
    // Unsatisfiable answers send no bytes, so their range fields are left unchecked.
    if (c.kind != RangeKind::unsatisfiable) {
      EXPECT_EQ(request.range.first, c.first);
      EXPECT_EQ(request.range.length, c.length);
    }
  }
}

// With an empty object there is no byte 0, so even "bytes=0-" and a suffix are unsatisfiable. No
// header still gives a whole answer of length 0.
TEST(ByteRange, EmptyObjectsAndHeaderTexts) {
  EXPECT_EQ(parse_range("bytes=0-", 0).kind, RangeKind::unsatisfiable);
  EXPECT_EQ(parse_range("bytes=-5", 0).kind, RangeKind::unsatisfiable);
  EXPECT_EQ(parse_range("", 0).range.length, 0u);
  // content_range prints inclusive bounds: first 90 and length 10 give a last byte of 90 + 10 - 1
  // = 99.
  EXPECT_EQ(content_range({90, 10}, 100), "bytes 90-99/100");
  EXPECT_EQ(unsatisfied_content_range(100), "bytes */100");
}

// The media type is lowercased and its parameters dropped, so "Text/Plain; charset=utf-8" becomes
// "text/plain". HTML, SVG, XHTML, the listed +xml type and JavaScript go out as attachments even
// when no download was asked. Empty types, types without a slash and types carrying CR LF become
// application/octet-stream, which stays inline. The CR LF case shows the text can never start a
// header line of its own.
TEST(ContentHeaders, DispositionAndActiveContent) {
  struct Case {
    std::string media_type;
    bool download;
    std::string type;
    std::string disposition_kind;
  };
  const std::vector<Case> cases = {
      {"image/png", false, "image/png", "inline"},
      {"image/png", true, "image/png", "attachment"},
      {"Text/Plain; charset=utf-8", false, "text/plain", "inline"},
      {"application/pdf", false, "application/pdf", "inline"},
      {"text/html", false, "text/html", "attachment"},
      {"image/svg+xml", false, "image/svg+xml", "attachment"},
      {"application/xhtml+xml", false, "application/xhtml+xml", "attachment"},
      {"application/atom+xml", false, "application/atom+xml", "attachment"},
      {"text/javascript", false, "text/javascript", "attachment"},
      {"", false, "application/octet-stream", "inline"},
      {"no slash", false, "application/octet-stream", "inline"},
      {"text/html\r\nSet-Cookie: a=b", false, "application/octet-stream", "inline"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.media_type);
    ContentHeaders headers = content_headers(c.media_type, "a.bin", c.download);
    EXPECT_EQ(headers.content_type, c.type);
    // Only the disposition kind before the first ';' is compared here. The file-name part is
    // checked in the next test.
    EXPECT_TRUE(headers.content_disposition.starts_with(c.disposition_kind + ";")) << headers.content_disposition;
  }
}

// Two names are emitted. The quoted filename turns each byte outside a plain ASCII set into '_'.
// filename* percent-encodes the UTF-8 bytes. The two CJK characters take three bytes each, giving
// six underscores in the first form and six %XX escapes in the second.
TEST(ContentHeaders, FileNamesAreEncodedNotInterpreted) {
  EXPECT_EQ(content_headers("text/plain", "报告 v1.txt", true).content_disposition,
            "attachment; filename=\"______ v1.txt\"; filename*=UTF-8''%E6%8A%A5%E5%91%8A%20v1.txt");
  // In the quoted form '/', '"' and '\' become '_', while '.', ';', '=' and spaces stay. In
  // filename* every one of those except '.' is escaped.
  EXPECT_EQ(content_headers("text/plain", "../../x\"; a=\\b", false).content_disposition,
            "inline; filename=\".._.._x_; a=_b\"; filename*=UTF-8''..%2F..%2Fx%22%3B%20a%3D%5Cb");
}

// display_file_name keeps path-like text unchanged and strips C0, DEL and C1 control characters.
// It also trims outer spaces, replaces invalid UTF-8 with U+FFFD (EF BF BD) and falls back to a
// fixed name when nothing is left. file_extension lowercases the text after the last dot. It
// returns "" when the only dot leads the name, or when that text holds a slash, a space, non-ASCII
// letters or, as here, 17 letters.
TEST(FileNames, ClientNamesBecomeHarmlessDisplayText) {
  struct Case {
    std::string raw;
    std::string shown;
    std::string extension;
  };
  const std::vector<Case> cases = {
      {"report.final.PDF", "report.final.PDF", "pdf"},
      {"../../x", "../../x", ""},
      {"..\\..\\boot.ini", "..\\..\\boot.ini", "ini"},
      {".env", ".env", ""},
      {"a\r\nb\x01\x7F.txt", "ab.txt", "txt"},
      {"tab\tname\xC2\x85.md", "tabname.md", "md"},  // C1 control U+0085
      {"  spaced  ", "spaced", ""},
      {"bad\xFFutf8.csv", "bad\xEF\xBF\xBDutf8.csv", "csv"},
      {"\x01\x02", "未命名文件", ""},
      {"", "未命名文件", ""},
      {"archive.tar.gz", "archive.tar.gz", "gz"},
      {"weird.ex e", "weird.ex e", ""},
      {"long.abcdefghijklmnopq", "long.abcdefghijklmnopq", ""},
      {"文档.说明", "文档.说明", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.raw);
    std::string shown = display_file_name(c.raw);
    EXPECT_EQ(shown, c.shown);
    // The extension is taken from the cleaned name, so it can never contain stripped bytes.
    EXPECT_EQ(file_extension(shown), c.extension);
  }
}

// Three hundred 3-byte characters exceed the limit, so the name is cut to kMaxFileNameLength whole
// characters.
TEST(FileNames, LongNamesAreCutAtWholeCharacters) {
  std::string raw;
  for (int i = 0; i < 300; ++i) raw += "文";
  std::string shown = display_file_name(raw);
  EXPECT_EQ(shown.size(), kMaxFileNameLength * 3);
  // A cut inside a character would leave invalid bytes that a second pass would replace. An
  // unchanged result therefore shows the cut fell on a character boundary.
  EXPECT_EQ(display_file_name(shown), shown) << "still valid UTF-8";
}

// libsodium is initialised before any key is made.
TEST(ObjectKeys, GeneratedKeysIgnoreHostileInput) {
  ASSERT_GE(sodium_init(), 0);
  auto moment = std::chrono::sys_days{std::chrono::year{2026} / 3 / 7};
  // The prefix "team/../docs//" loses its ".." and empty segments rather than resolving them, so
  // the key starts with team/docs. The month of the given moment follows.
  std::string key = new_object_key("team/../docs//", "pdf", moment);
  EXPECT_TRUE(key.starts_with("team/docs/documents/2026/03/")) << key;
  EXPECT_TRUE(key.ends_with(".pdf"));
  // The length is 28 for "team/docs/documents/2026/03/", plus 32 generated characters, plus 4 for
  // ".pdf", giving 64.
  EXPECT_EQ(key.size(), std::string("team/docs/documents/2026/03/").size() + 32 + 4);
  EXPECT_TRUE(is_valid_object_key(key));
  // Two keys made at the same moment with the same prefix differ, so the 32 characters are not
  // derived from the inputs.
  EXPECT_NE(key, new_object_key("team/docs", "pdf", moment));
  EXPECT_TRUE(new_object_key("", "../x", moment).starts_with("documents/2026/03/"));
  // An extension that is not plain, such as "../x", is dropped. No 'x' appears after the fixed
  // "documents/2026/03/" part.
  EXPECT_EQ(new_object_key("", "../x", moment).find('x', 20), std::string::npos);

  // Leading slashes, "." and ".." segments, empty segments, spaces and '%' are removed without
  // decoding, so "%2F" leaves "2F".
  EXPECT_EQ(normalised_prefix("/a b/./..///c%2F"), "ab/c2F");
  // Keys are refused when they are empty or have a leading or trailing slash. So are empty, "." or
  // ".." segments, spaces, backslashes and '%'.
  for (std::string bad : {"", "/a", "a//b", "a/../b", "./a", "a/", "a b", "a\\b", "a/%2e%2e"}) {
    EXPECT_FALSE(is_valid_object_key(bad)) << bad;
  }
}

// Both provider blocks are filled with values that pass is_complete. The aliyun endpoint is an
// https URL with a trailing slash.
StorageSettings complete_settings() {
  StorageSettings s;
  s.provider = "tencent_cos";
  s.tencent_cos = {"AKIDexample", "tencent-secret-0123456789", "docs-1250000000", "ap-shanghai", "team", ""};
  s.aliyun_oss = {"LTAIexample",
                  "aliyun-secret-abcdefghij",
                  "your-bucket",
                  "cn-shanghai",
                  "https://oss-cn-shanghai.aliyuncs.com/",
                  "",
                  "https://cdn.example.com"};
  return s;
}

// A secret is masked as eight '*' plus its last four characters, so "...0123456789" becomes
// "********6789". A short secret shows only the stars, and an empty one stays empty, so "unset"
// stays visible. Key ids are shown as they are.
TEST(StorageSettings, SecretsAreMaskedAndAMaskedEchoKeepsThem) {
  StorageSettings stored = complete_settings();
  StorageSettings shown = masked(stored);
  EXPECT_EQ(shown.tencent_cos.secret_key, "********6789");
  EXPECT_EQ(shown.aliyun_oss.access_key_secret, "********ghij");
  EXPECT_EQ(shown.tencent_cos.secret_id, "AKIDexample") << "key ids are not secret";
  EXPECT_EQ(mask_secret("short"), "********");
  EXPECT_EQ(mask_secret(""), "");

  // keeping_masked_secrets merges a submitted form with the stored settings. A secret equal to the
  // mask of the stored one keeps the stored value.
  StorageSettings echoed = keeping_masked_secrets(shown, stored);
  EXPECT_EQ(echoed.tencent_cos.secret_key, stored.tencent_cos.secret_key);
  EXPECT_EQ(echoed.aliyun_oss.access_key_secret, stored.aliyun_oss.access_key_secret);

  shown.tencent_cos.secret_key = "a-new-secret-value";
  shown.aliyun_oss.access_key_secret = "";
  // Any other value, including "", replaces the stored secret.
  StorageSettings changed = keeping_masked_secrets(shown, stored);
  EXPECT_EQ(changed.tencent_cos.secret_key, "a-new-secret-value");
  EXPECT_EQ(changed.aliyun_oss.access_key_secret, "") << "clearing a secret is kept as cleared";
  // With nothing stored, the mask of "" is "" and the result stays "".
  EXPECT_EQ(keeping_masked_secrets(masked(StorageSettings{}), StorageSettings{}).tencent_cos.secret_key, "");
}

// is_complete treats whitespace-only fields as missing. bucket_location builds an S3 location for
// the named provider, or nothing. Without an override it uses a bucket.host URL. The aliyun
// endpoint loses its scheme and trailing slash to become the host.
TEST(StorageSettings, CompletenessAndBucketLocations) {
  StorageSettings s = complete_settings();
  EXPECT_TRUE(is_complete(s.tencent_cos));
  EXPECT_TRUE(is_complete(s.aliyun_oss));
  s.aliyun_oss.endpoint = "  ";
  EXPECT_FALSE(is_complete(s.aliyun_oss));
  s.tencent_cos.region = "";
  EXPECT_FALSE(is_complete(s.tencent_cos));

  StorageSettings good = complete_settings();
  auto cos = bucket_location(good, kProviderTencentCos, std::nullopt);
  ASSERT_TRUE(cos);
  EXPECT_EQ(S3Storage(*cos).object_url("documents/a.pdf"),
            "https://docs-1250000000.cos.ap-shanghai.myqcloud.com/documents/a.pdf");
  auto oss = bucket_location(good, kProviderAliyunOss, std::nullopt);
  ASSERT_TRUE(oss);
  EXPECT_EQ(S3Storage(*oss).object_url("documents/a.pdf"),
            "https://your-bucket.oss-cn-shanghai.aliyuncs.com/documents/a.pdf");
  EXPECT_EQ(oss->region, "cn-shanghai");

  // An override endpoint switches to path style: endpoint/bucket/key.
  auto local = bucket_location(good, kProviderAliyunOss, std::string("http://127.0.0.1:9000"));
  ASSERT_TRUE(local);
  EXPECT_EQ(S3Storage(*local).object_url("documents/a.pdf"), "http://127.0.0.1:9000/your-bucket/documents/a.pdf");

  // Values that would reach a URL unchecked are refused rather than escaped.
  for (auto edit : std::vector<void (*)(StorageSettings&)>{
           [](StorageSettings& x) { x.aliyun_oss.endpoint = "http://oss-cn-shanghai.aliyuncs.com"; },
           [](StorageSettings& x) { x.aliyun_oss.endpoint = "evil.com/x?y=#"; },
           [](StorageSettings& x) { x.aliyun_oss.bucket = "a/b"; },
           [](StorageSettings& x) { x.aliyun_oss.region = "cn shanghai"; },
           [](StorageSettings& x) { x.aliyun_oss.access_key_secret = " "; },
       }) {
    // Each edit starts from fresh complete settings, so only one field is wrong. Plain http, a
    // path or query in the endpoint, a slash in the bucket, a space in the region and a blank
    // secret each give no location.
    StorageSettings bad = complete_settings();
    edit(bad);
    EXPECT_FALSE(bucket_location(bad, kProviderAliyunOss, std::nullopt));
  }
  // kProviderNone never yields a location.
  EXPECT_FALSE(bucket_location(good, kProviderNone, std::nullopt));
}

}  // namespace
}  // namespace tarnwell::documents

namespace tarnwell::documents {
namespace {

// 合同 › 采购 › 2026 › 一季度 › 三月 (five levels), 发票 at the top, and a row whose parent is gone.
CategoryTree sample_tree() {
  // Rows are id, parent and name. Row 7 names parent 99, which is absent.
  return CategoryTree({{1, std::nullopt, "合同"},
                       {2, 1, "采购"},
                       {3, 2, "2026"},
                       {4, 3, "一季度"},
                       {5, 4, "三月"},
                       {6, std::nullopt, "发票"},
                       {7, 99, "孤儿"}});
}

// level counts nodes from the top down to the given node, so 5 is at level 5. A row with a missing
// parent counts as a top node. height counts the levels of the subtree including the node itself:
// 3 holds 2026, 一季度 and 三月, so its height is 3. is_within(a, b) holds when a is b or lies below
// it.
TEST(CategoryTree, LevelsPathsAndSubtrees) {
  CategoryTree tree = sample_tree();
  EXPECT_EQ(tree.level(1), 1);
  EXPECT_EQ(tree.level(5), 5);
  EXPECT_EQ(tree.level(7), 1) << "a missing parent counts as the top";
  EXPECT_EQ(tree.path_label(5), "合同 / 采购 / 2026 / 一季度 / 三月");
  EXPECT_EQ(tree.height(1), 5);
  EXPECT_EQ(tree.height(3), 3);
  EXPECT_EQ(tree.height(6), 1);
  EXPECT_TRUE(tree.is_within(5, 2));
  EXPECT_TRUE(tree.is_within(2, 2));
  EXPECT_FALSE(tree.is_within(2, 5));
  EXPECT_FALSE(tree.is_within(6, 1));
}

// fits_under(parent, h) requires the parent's level plus h to stay at or below 5. Parent 4 at
// level 4 plus height 1 gives 5, which fits. Parent 5 plus 1 gives 6, which is refused. No parent
// counts as level 0, so height 5 fits. Node 6 at level 1 plus height(1) = 5 gives 6, which is
// refused.
TEST(CategoryTree, FiveLevelsAtMost) {
  CategoryTree tree = sample_tree();
  EXPECT_TRUE(tree.fits_under(4, 1));
  EXPECT_FALSE(tree.fits_under(5, 1)) << "a sixth level";
  EXPECT_TRUE(tree.fits_under(std::nullopt, tree.height(1)));
  EXPECT_TRUE(tree.fits_under(6, tree.height(2)));  // 采购 (four levels) under 发票
  EXPECT_FALSE(tree.fits_under(6, tree.height(1)));
}

// to_json lists the top nodes 1 and 6 plus the orphan 7, which makes three entries. Ids are
// strings, and a top node's parent_id is null, the orphan's included.
TEST(CategoryTree, NestedAnswer) {
  auto json = sample_tree().to_json();
  ASSERT_EQ(json.size(), 3u);
  EXPECT_EQ(json[0]["id"], "1");
  EXPECT_EQ(json[0]["parent_id"], nullptr);
  // Four levels of children down is 三月, with its level, its parent id as a string and its full
  // path label.
  const auto& deepest = json[0]["children"][0]["children"][0]["children"][0]["children"][0];
  EXPECT_EQ(deepest["name"], "三月");
  EXPECT_EQ(deepest["level"], 5);
  EXPECT_EQ(deepest["parent_id"], "4");
  EXPECT_EQ(deepest["path_label"], "合同 / 采购 / 2026 / 一季度 / 三月");
  EXPECT_EQ(json[2]["name"], "孤儿");
  EXPECT_EQ(json[2]["parent_id"], nullptr);
  // A leaf's children is an empty array rather than being absent.
  EXPECT_EQ(sample_tree().node_json(6)["children"], nlohmann::json::array());
}

}  // namespace
}  // namespace tarnwell::documents
