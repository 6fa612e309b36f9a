/*
 * Drives the service through failure paths: deeply nested or unclosed JSON bodies, task creation
 * racing the deletion of its project, and a store that runs out of disk space. Each must answer
 * with a specific status and Chinese message. The disk case must also recover without a restart
 * once space is freed.
 */
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <atomic>
#include <fstream>
#include <map>

#include "test_support.hpp"

namespace tarnwell::test {
namespace {

class FaultsTest : public ServiceTest {};

// Inputs that used to be answered with the wrong status: each gets a clear 4xx in Chinese.
TEST_F(FaultsTest, HostileBodiesGetAClearRefusal) {
  ApiClient api = user("hostile");
  struct Case {
    const char* name;
    std::string body;
    int status;
    std::string message;
  };
  // Unclosed nesting must be caught by depth alone. The last case shows brackets inside a string
  // are not counted: its 1000-character title fails on length instead.
  const std::vector<Case> cases = {
      {"arrays nested 400,000 deep", std::string(400000, '[') + std::string(400000, ']'), 400, "请求体嵌套层级过深"},
      {"objects nested 100,000 deep", R"({"title":)" + std::string(100000, '[') + std::string(100000, ']') + "}", 400,
       "请求体嵌套层级过深"},
      {"unclosed nesting", std::string(100000, '{'), 400, "请求体嵌套层级过深"},
      {"brackets inside a string are text", R"({"title":")" + std::string(1000, '[') + R"("})", 400,
       "任务标题长度在 1 到 200 个字符"},
  };
  for (const Case& c : cases) {
    Answer a = api.post_raw("/tasks", c.body);
    // Only the first 200 characters of the raw answer are printed, so huge echoed bodies do not
    // flood the log.
    EXPECT_EQ(a.status, c.status) << c.name << ": " << a.raw.substr(0, 200);
    EXPECT_NE(a.message().find(c.message), std::string::npos) << c.name << ": " << a.message();
  }
  // Brackets and braces inside a short title are accepted as ordinary text.
  EXPECT_EQ(api.post_raw("/tasks", R"({"title":"[[{{ 正常 }}]]"})").status, 201) << "brackets in text are fine";
}

// Creating tasks in a project while its owner deletes it: every answer is a success or a 404.
TEST_F(FaultsTest, TaskCreatesRacingTheirProjectsDeletionAnswer404) {
  ApiClient owner = user("racer");
  std::map<int, int> statuses;
  std::mutex statuses_mutex;
  // Six rounds, each with a fresh project, three creators of up to eight posts each, and a delete
  // issued about 20 ms in.
  for (int round = 0; round < 6; ++round) {
    std::string project = owner.post("/projects", {{"name", "短命项目" + std::to_string(round)}}).data()["id"];
    std::atomic<bool> deleted{false};
    std::vector<std::thread> creators;
    for (int t = 0; t < 3; ++t) {
      creators.emplace_back([&, t] {
        for (int i = 0; i < 8; ++i) {
          Answer a = owner.post("/tasks", {{"title", "任务" + std::to_string(t)}, {"projectId", project}});
          std::lock_guard lock(statuses_mutex);
          ++statuses[a.status];
          // A 404 seen before the flag is set keeps the thread going. Once the deletion has been
          // answered, the first 404 ends it.
          if (deleted && a.status == 404) return;
        }
      });
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(owner.del("/projects/" + project).status, 200);
    deleted = true;
    for (auto& creator : creators) creator.join();
  }
  for (const auto& [status, count] : statuses) {
    // Any status besides 201 or 404 fails, reported with how many answers had it.
    EXPECT_TRUE(status == 201 || status == 404) << count << " answers with " << status;
  }
}

// The service's store on a tiny file system of its own (needs the right to mount; skipped otherwise).
class SmallDisk {
 public:
  explicit SmallDisk(const std::filesystem::path& at) : at_(at) {
    std::filesystem::create_directories(at_);
    // Mounting needs privilege; a failure only leaves mounted_ false so the test can skip.
    mounted_ = ::mount("tmpfs", at_.c_str(), "tmpfs", 0, "size=8m,mode=0700") == 0;
  }
  ~SmallDisk() {
    // MNT_DETACH unmounts even while files on it are still open.
    if (mounted_) ::umount2(at_.c_str(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }

 private:
  std::filesystem::path at_;
  bool mounted_ = false;
};

// Fills the rest of the file system; removing the file frees it again.
void fill(const std::filesystem::path& file) {
  std::ofstream out(file, std::ios::binary);
  std::string block(64 * 1024, '\0');
  // Writes 64 KiB zero blocks until the stream fails, which happens once the file system is full.
  while (out.write(block.data(), static_cast<std::streamsize>(block.size()))) {
  }
}

TEST(DiskFull, WritesAreRefusedWith507AndWorkAgainOnceThereIsRoom) {
  TempDir dir;
  SmallDisk disk(dir.path() / "disk");
  if (!disk.mounted()) GTEST_SKIP() << "cannot mount a small file system here";
  std::filesystem::path data = dir.path() / "disk" / "data";
  std::optional<TestServer> server(std::in_place, data);
  ApiClient api(server->port());
  api.sign_up_and_in("filler");
  ASSERT_EQ(api.post("/tasks", {{"title", "满盘之前"}}).status, 201);

  fill(dir.path() / "disk" / "ballast");
  Answer refused;
  // Leftover space may still take a few large posts, so up to 50 are tried until one is refused
  // with 507.
  for (int i = 0; i < 50 && refused.status != 507; ++i) {
    refused =
        api.post("/tasks", {{"title", "满盘时 " + std::string(190, 'x')}, {"description", std::string(4000, 'y')}});
  }
  EXPECT_EQ(refused.status, 507) << refused.raw;
  EXPECT_EQ(refused.message(), "服务器存储空间不足");
  // Reads must keep working while the disk is full.
  EXPECT_EQ(api.get("/tasks").status, 200) << "reading still works";

  std::filesystem::remove(dir.path() / "disk" / "ballast");
  // The same server, without a restart, accepts writes again after the ballast is removed.
  EXPECT_EQ(api.post("/tasks", {{"title", "腾出空间之后"}}).status, 201) << "no restart needed";
  // Stops the server explicitly while its data directory is still mounted.
  server.reset();
}

}  // namespace
}  // namespace tarnwell::test
