/*
 * Tests how a suggested download name becomes a single file name, and how a free path is reserved
 * without overwriting. safe_download_name keeps only the last component after / or \, drops
 * control characters, trims spaces and trailing dots, and falls back to "download". It also cuts
 * long names at a character boundary. reserve_download_path puts " (n)" before the last extension
 * until the name is unused.
 */
#include "shell/downloads.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <string>
#include <vector>

namespace tarnwell::shell {
namespace {

namespace fs = std::filesystem;

class DownloadFolder : public ::testing::Test {
 protected:
  DownloadFolder() {
    std::string pattern = (fs::temp_directory_path() / "tarnwell-downloads-XXXXXX").string();
    // mkdtemp fills in the XXXXXX, so each fixture gets its own folder.
    dir_ = mkdtemp(pattern.data());
  }
  ~DownloadFolder() override { fs::remove_all(dir_); }
  fs::path dir_;
};

TEST(DownloadNames, OnlyTheLastComponentWithoutControls) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"报告.pdf", "报告.pdf"},
      {"../../etc/passwd", "passwd"},
      {"..\\..\\boot.ini", "boot.ini"},
      {"a\nb\x01.txt", "ab.txt"},
      {"..", "download"},
      {".", "download"},
      {"dir/", "download"},
      {"", "download"},
      {"  spaced. ", "spaced"},
      {".env", ".env"},
  };
  for (const auto& [suggested, safe] : cases) EXPECT_EQ(safe_download_name(suggested), safe) << suggested;
  std::string long_name(150, 'a');
  for (int i = 0; i < 30; ++i) long_name += "文";
  std::string cut = safe_download_name(long_name);
  EXPECT_LE(cut.size(), 200u);
  // 150 ASCII bytes plus 30 three-byte characters make 240 bytes. The result must fit 200 bytes
  // and hold only whole characters beyond the first 150.
  EXPECT_EQ((cut.size() - 150) % 3, 0u) << "cut between characters";
}

TEST_F(DownloadFolder, NumbersCopiesInsteadOfOverwriting) {
  std::ofstream(dir_ / "report.final.pdf") << "earlier";
  std::ofstream(dir_ / "report.final (1).pdf") << "earlier";
  // Numbering goes before the last extension. Since (1) is taken, (2) is the first free name.
  EXPECT_EQ(reserve_download_path(dir_, "report.final.pdf"), dir_ / "report.final (2).pdf");
  // The previous call created (2), so this one gets (3).
  EXPECT_EQ(reserve_download_path(dir_, "report.final.pdf"), dir_ / "report.final (3).pdf");
  // A leading-dot name counts as having no extension, so the number goes at the end.
  EXPECT_EQ(reserve_download_path(dir_, ".env"), dir_ / ".env");
  EXPECT_EQ(reserve_download_path(dir_, ".env"), dir_ / ".env (1)");
  EXPECT_EQ(reserve_download_path(dir_, "README"), dir_ / "README");
  std::ifstream earlier(dir_ / "report.final.pdf");
  std::string text;
  earlier >> text;
  EXPECT_EQ(text, "earlier");
}

TEST_F(DownloadFolder, AMissingFolderReservesNothing) {
  // A missing folder gives nullopt rather than creating it.
  EXPECT_EQ(reserve_download_path(dir_ / "missing", "a.txt"), std::nullopt);
}

}  // namespace
}  // namespace tarnwell::shell
