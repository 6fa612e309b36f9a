// Semantic versions: which texts are versions, and which of two is newer.
#include "common/semver.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace tarnwell::common {
namespace {

// Each pair is a text and whether parse_semver accepts it. 18446744073709551615 is the largest
// unsigned 64-bit value and passes, while one more fails. Leading zeros in numeric parts, empty
// identifiers, stray characters and surrounding spaces are all refused.
TEST(SemVer, ParsesSemanticVersionsOnly) {
  const std::vector<std::pair<std::string, bool>> cases = {
      // Valid, including numbers of any size that fit 64 bits.
      {"0.1.8", true},
      {"v1.2.3", true},
      {"1.0.0-rc.1", true},
      {"1.0.0+build.5", true},
      {"1.0.0-a-b.0+x", true},
      {"1.0.0-0", true},
      {"1.0.0-0a", true},
      {"1.0.0-x.7.z.92+exp.sha.5114f85", true},
      {"1234567890.0.0", true},
      {"18446744073709551615.0.0", true},
      {"1.0.0-123456789012345678901234567890", true},
      // Invalid.
      {"18446744073709551616.0.0", false},
      {"1.0", false},
      {"1.0.0.0", false},
      {"01.0.0", false},
      {"1.00.0", false},
      {"1.0.0-01", false},
      {"1.0.0-rc.007", false},
      {"1.0.0-", false},
      {"1.0.0+", false},
      {"1.0.0+a..b", false},
      {"1.0.0-a..b", false},
      {"1.0.0-a_b", false},
      {"", false},
      {"v", false},
      {"vv1.0.0", false},
      {"latest", false},
      {"a.b.c", false},
      {" 1.0.0", false},
      {"1.0.0 ", false},
      {"1.-1.0", false},
      {"+1.0.0", false},
  };
  // The text is streamed into the failure message so a failing case names itself.
  for (const auto& [text, valid] : cases) EXPECT_EQ(parse_semver(text).has_value(), valid) << text;
}

TEST(SemVer, KeepsTheNumbersAndPreRelease) {
  // The leading v and the build metadata are dropped, while the three numbers and the
  // dot-separated prerelease identifiers are kept.
  const auto version = parse_semver("v1234567890.2.3-rc.1+build");
  ASSERT_TRUE(version);
  EXPECT_EQ(version->major, 1234567890u);
  EXPECT_EQ(version->minor, 2u);
  EXPECT_EQ(version->patch, 3u);
  EXPECT_EQ(version->prerelease, (std::vector<std::string>{"rc", "1"}));
}

TEST(SemVer, OrdersByPrecedence) {
  // Each version is newer than the one before it.
  const std::vector<std::string> ascending = {"0.1.7",           "0.1.8-alpha",  "0.1.8-alpha.1", "0.1.8-alpha.beta",
                                              "0.1.8-beta",      "0.1.8-beta.2", "0.1.8-beta.11", "0.1.8-rc.1",
                                              "0.1.8",           "0.1.9",        "0.2.0-0",       "0.2.0-9",
                                              "0.2.0-10",        "0.2.0-1a",     "0.2.0",         "0.10.0",
                                              "1.0.0-alpha.0.a", "1.0.0",        "10.0.0",        "999999999.0.0",
                                              "1234567890.0.0"};
  // Only neighbours are compared, so the list order carries the rules. Numeric identifiers compare
  // as numbers, e.g. beta.2 below beta.11. They rank below alphanumeric ones, e.g. 0.2.0-10 below
  // 0.2.0-1a, and a prerelease ranks below its release.
  for (std::size_t i = 1; i < ascending.size(); ++i) {
    const auto lower = parse_semver(ascending[i - 1]);
    const auto higher = parse_semver(ascending[i]);
    ASSERT_TRUE(lower && higher) << ascending[i - 1] << " / " << ascending[i];
    EXPECT_LT(*lower, *higher) << ascending[i - 1] << " < " << ascending[i];
  }
}

// Build metadata never affects equality, but a prerelease does.
TEST(SemVer, IgnoresBuildMetadataAndTheLeadingV) {
  EXPECT_EQ(*parse_semver("1.2.3+build.1"), *parse_semver("v1.2.3+other"));
  EXPECT_EQ(*parse_semver("v1.2.3+build.5"), *parse_semver("1.2.3"));
  EXPECT_NE(*parse_semver("1.2.3-rc.1"), *parse_semver("1.2.3"));
}

}  // namespace
}  // namespace tarnwell::common
