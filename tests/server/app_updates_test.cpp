/*
 * Tests the desktop update check against a release record that each test writes into the server's
 * data directory after the server has started, so the service must read the record at request
 * time. /latest answers in the usual envelope with a status, hasUpdate and the release fields. The
 * updater manifest route answers with the bare record, or 204 when there is nothing newer.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "app_updates/app_updates.hpp"
#include "test_support.hpp"

namespace tarnwell::test {
namespace {

class AppUpdatesTest : public ServiceTest {
 protected:
  // Writes the record as desktop-release.json in the test directory, replacing any earlier one.
  void publish(const json& record) { std::ofstream(dir_.path() / "desktop-release.json") << record.dump(); }
  // Builds a complete record for one linux-x86_64 package; tests remove fields from it to make it
  // incomplete.
  json release(const std::string& version) {
    return {
        {"version", version},
        {"notes", "修复若干问题"},
        {"pub_date", "2024-05-01T08:00:00Z"},
        {"platforms",
         {{"linux-x86_64", {{"url", "https://example.com/tarnwell-" + version + ".tar.gz"}, {"signature", "c2ln"}}}}}};
  }
};

TEST_F(AppUpdatesTest, LatestReportsNotConfiguredWithoutACompleteRecord) {
  ApiClient api = client();
  json incomplete = release("0.2.0");
  incomplete["platforms"]["linux-x86_64"].erase("signature");
  // The first pass publishes nothing, the second a record lacking the signature. Both must report
  // not_configured and still echo the current version.
  for (const json& record : {json(nullptr), incomplete}) {
    if (!record.is_null()) publish(record);
    Answer a = api.get("/app-updates/desktop/latest?currentVersion=0.1.8");
    ASSERT_EQ(a.status, 200) << a.raw;
    EXPECT_EQ(a.data()["configured"], false);
    EXPECT_EQ(a.data()["hasUpdate"], false);
    EXPECT_EQ(a.data()["status"], "not_configured");
    EXPECT_EQ(a.data()["currentVersion"], "0.1.8");
    EXPECT_FALSE(a.data()["message"].get<std::string>().empty());
  }
}

TEST_F(AppUpdatesTest, LatestComparesVersions) {
  publish(release("0.2.0"));
  ApiClient api = client();
  struct Case {
    const char* current;
    const char* status;
    bool has_update;
  };
  // Versions compare by number, not text: 0.10.0 is newer than 0.2.0, a pre-release of 0.2.0 is
  // older than it, and a ten-digit major part still parses.
  for (const Case& c : {Case{"0.1.8", "update_available", true}, Case{"0.2.0", "up_to_date", false},
                        Case{"0.10.0", "up_to_date", false}, Case{"0.2.0-beta.1", "update_available", true},
                        Case{"1234567890.0.0", "up_to_date", false}}) {
    Answer a = api.get(std::string("/app-updates/desktop/latest?currentVersion=") + c.current);
    ASSERT_EQ(a.status, 200) << a.raw;
    EXPECT_EQ(a.data()["status"], c.status) << c.current;
    EXPECT_EQ(a.data()["hasUpdate"], c.has_update) << c.current;
    EXPECT_EQ(a.data()["configured"], true);
    EXPECT_EQ(a.data()["latestVersion"], "0.2.0");
    EXPECT_EQ(a.data()["notes"], "修复若干问题");
    EXPECT_EQ(a.data()["publishedAt"], "2024-05-01T08:00:00Z");
    EXPECT_EQ(a.data()["downloadUrl"], "https://example.com/tarnwell-0.2.0.tar.gz");
  }
  // Refused with 400: a word, a numeric pre-release part with a leading zero, and a major part one
  // above the largest 64-bit unsigned value.
  for (const char* invalid : {"latest", "1.0.0-01", "18446744073709551616.0.0"}) {
    EXPECT_EQ(api.get(std::string("/app-updates/desktop/latest?currentVersion=") + invalid).status, 400) << invalid;
  }
  EXPECT_EQ(api.get("/app-updates/desktop/latest").status, 400);
}

TEST_F(AppUpdatesTest, ManifestForTheUpdater) {
  // A bare HTTP client is used because the manifest is not wrapped in the service's answer
  // envelope.
  httplib::Client http("127.0.0.1", server_.port());
  const char* path = "/api/v1/app-updates/desktop/manifest/linux/x86_64/0.1.8";
  EXPECT_EQ(http.Get(path)->status, 204) << "nothing published";

  publish(release("0.2.0"));
  auto newer = http.Get(path);
  ASSERT_EQ(newer->status, 200);
  json manifest = json::parse(newer->body);
  EXPECT_EQ(manifest["version"], "0.2.0");
  EXPECT_EQ(manifest["notes"], "修复若干问题");
  EXPECT_EQ(manifest["pub_date"], "2024-05-01T08:00:00Z");
  EXPECT_EQ(manifest["platforms"]["linux-x86_64"]["url"], "https://example.com/tarnwell-0.2.0.tar.gz");
  EXPECT_EQ(manifest["platforms"]["linux-x86_64"]["signature"], "c2ln");

  // A client already on the published version gets 204, as when nothing is published.
  EXPECT_EQ(http.Get("/api/v1/app-updates/desktop/manifest/linux/x86_64/0.2.0")->status, 204);
  // An encoded path climb, a platform with extra characters and a two-part version must each get a
  // 4xx answer, never a 5xx.
  for (const char* bad : {"/api/v1/app-updates/desktop/manifest/linux/x86_64/..%2F..",
                          "/api/v1/app-updates/desktop/manifest/LINUX;rm/x86_64/0.1.8",
                          "/api/v1/app-updates/desktop/manifest/linux/x86_64/1.0"}) {
    auto refused = http.Get(bad);
    EXPECT_GE(refused->status, 400) << bad;
    EXPECT_LT(refused->status, 500) << bad;
  }
}

}  // namespace
}  // namespace tarnwell::test
