/*
 * Checks the rules a service applies to its data directory at start-up. It makes a new directory
 * and its files private to the owner and refuses a directory others may write to, leaving its mode
 * unchanged. It also refuses a second service on the same directory and a damaged database, with
 * advice to restore. Refusals are read from the exception the Service constructor throws.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "test_support.hpp"

namespace tarnwell::test {
namespace {

unsigned mode_of(const std::filesystem::path& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  // 07777 keeps the setuid, setgid and sticky bits, so a mode such as 01777 compares exactly.
  return info.st_mode & 07777;
}

// The message a service refuses to start with on this directory.
std::string start_failure(const std::filesystem::path& data_dir) {
  Config config;
  config.data_dir = data_dir;
  config.port = 0;
  try {
    Service service(config);
  } catch (const std::exception& error) {
    return error.what();
  }
  // Empty means the service started; it was destroyed again on leaving the try block.
  return "";
}

TEST(DataDirectory, NewDirectoryAndDatabaseFilesArePrivate) {
  TempDir dir;
  std::filesystem::path data = dir.path() / "fresh";
  TestServer server(data);
  ApiClient(server.port()).sign_up_and_in("owner");
  EXPECT_EQ(mode_of(data), 0700u);
  // The write made by sign-up means the WAL and shared-memory files exist too.
  for (const char* file : {"tarnwell.db", "tarnwell.db-wal", "tarnwell.db-shm", "server.key"}) {
    EXPECT_EQ(mode_of(data / file), 0600u) << file;
  }
}

TEST(DataDirectory, ASecondServiceOnTheSameDirectoryRefusesToStart) {
  TempDir dir;
  TestServer first(dir.path());
  std::string refusal = start_failure(dir.path());
  EXPECT_NE(refusal.find(dir.path().string()), std::string::npos) << refusal;
  EXPECT_NE(refusal.find("in use by another tarnwell-server"), std::string::npos) << refusal;
  ApiClient(first.port()).sign_up_and_in("stillserved");
}

TEST(DataDirectory, ADirectoryOthersMayWriteToIsRefusedAndLeftAsItIs) {
  TempDir dir;
  // World-writable with the sticky bit, group-writable, and writable by group and others: each
  // must be refused.
  for (unsigned mode : {01777u, 0770u, 0722u}) {
    std::filesystem::path shared = dir.path() / ("shared" + std::to_string(mode));
    std::filesystem::create_directory(shared);
    ASSERT_EQ(::chmod(shared.c_str(), mode), 0);
    std::string refusal = start_failure(shared);
    EXPECT_NE(refusal.find("writable by other users"), std::string::npos) << refusal;
    EXPECT_NE(refusal.find(shared.string()), std::string::npos) << refusal;
    EXPECT_EQ(mode_of(shared), mode) << "the directory's mode is not changed";
    EXPECT_FALSE(std::filesystem::exists(shared / "tarnwell.db"));
  }
}

TEST(DataDirectory, ADamagedDatabaseIsRefusedWithHowToRestore) {
  TempDir dir;
  {
    TestServer server(dir.path());
    ApiClient api(server.port());
    api.sign_up_and_in("writer");
    // Long titles grow the file past the 40 pages asserted below, so the middle page holds table
    // data rather than the header.
    for (int i = 0; i < 300; ++i) api.post("/tasks", {{"title", "任务 " + std::string(200, 'x') + std::to_string(i)}});
  }
  // Scribble over one page in the middle of the file, as a failing disk would.
  std::filesystem::path file = dir.path() / "tarnwell.db";
  auto size = std::filesystem::file_size(file);
  ASSERT_GT(size, 40u * 4096u);
  {
    std::fstream out(file, std::ios::in | std::ios::out | std::ios::binary);
    // Rounds down to a page boundary near the middle: a 200000-byte file has 48 whole pages, so
    // the write starts at page 24, offset 98304.
    out.seekp(static_cast<std::streamoff>((size / 4096 / 2) * 4096));
    std::string garbage(4096, '\x5a');
    out.write(garbage.data(), static_cast<std::streamsize>(garbage.size()));
  }
  std::string refusal = start_failure(dir.path());
  EXPECT_NE(refusal.find("is damaged"), std::string::npos) << refusal;
  EXPECT_NE(refusal.find("--restore"), std::string::npos) << refusal;
}

}  // namespace
}  // namespace tarnwell::test
