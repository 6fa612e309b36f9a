// The table linked into the host matches the built interface byte for byte.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "shell/assets.hpp"

namespace tarnwell::shell {
namespace {

namespace fs = std::filesystem;

// Compares the asset table linked into the host with the built interface directory
// TARNWELL_INTERFACE_DIST. built_interface keys each regular file by its root-relative path with a
// leading slash and forward slashes, matching the table's keys. The counts must agree, and every
// entry must match one file in size and in decompressed bytes. The store answers an unknown route
// with the index document.
std::map<std::string, std::string> built_interface() {
  std::map<std::string, std::string> files;
  const fs::path root = TARNWELL_INTERFACE_DIST;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    files.emplace("/" + fs::relative(entry.path(), root).generic_string(), bytes.str());
  }
  return files;
}

TEST(EmbeddedAssets, EveryBuiltFileRoundTripsExactly) {
  const auto files = built_interface();
  ASSERT_FALSE(files.empty()) << "no built interface at " << TARNWELL_INTERFACE_DIST;
  const auto table = embedded_assets();
  ASSERT_EQ(table.size(), files.size());
  for (const auto& asset : table) {
    const auto file = files.find(std::string(asset.key));
    ASSERT_NE(file, files.end()) << asset.key << " is not in the built interface";
    EXPECT_EQ(asset.original_size, file->second.size()) << asset.key;
    EXPECT_EQ(brotli_decompress(asset.compressed, asset.original_size), file->second) << asset.key;
  }
}

TEST(EmbeddedAssets, TheIndexDocumentIsServedForRoutes) {
  const AssetStore store(embedded_assets());
  const auto answer = store.respond("/todos");
  EXPECT_EQ(answer.status, 200);
  EXPECT_EQ(answer.key, "/index.html");
  EXPECT_NE(answer.body.find("<div id=\"app\"></div>"), std::string::npos);
}

}  // namespace
}  // namespace tarnwell::shell
