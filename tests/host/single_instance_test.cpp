// One host per data folder: the lock, the show request of a later start, and what a stranger
// on the socket cannot do.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "shell/single_instance.hpp"

namespace tarnwell::shell {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Each test gets its own mkdtemp root. The data folder below it is not created here, so acquire is
// exercised on a folder that does not exist yet.
class SingleInstanceTest : public ::testing::Test {
 protected:
  SingleInstanceTest() {
    std::string pattern = (fs::temp_directory_path() / "tarnwell-instance-XXXXXX").string();
    root = mkdtemp(pattern.data());
    data = root / "share" / "tarnwell";
  }
  ~SingleInstanceTest() override { fs::remove_all(root); }

  // Polls up to 300 times at 10 ms, about 3 s, then demands exact equality, so an extra show fails
  // the check as surely as a missing one.
  bool wait_for_shows(int expected) const {
    for (int i = 0; i < 300 && shows.load() < expected; ++i) std::this_thread::sleep_for(10ms);
    return shows.load() == expected;
  }

  fs::path root;
  fs::path data;
  // Atomic because the listen callback increments it while wait_for_shows reads it.
  std::atomic<int> shows{0};
};

TEST_F(SingleInstanceTest, ALaterStartAsksTheFirstToShowItsWindow) {
  auto first = SingleInstance::acquire(data);
  ASSERT_TRUE(first);
  first->listen([this] { ++shows; });
  // A second acquire on the same folder fails while the first instance is held.
  EXPECT_FALSE(SingleInstance::acquire(data)) << "the folder is taken";
  EXPECT_TRUE(SingleInstance::ask_running_to_show(data, 1s));
  EXPECT_TRUE(wait_for_shows(1));
  EXPECT_TRUE(SingleInstance::ask_running_to_show(data, 1s));
  EXPECT_TRUE(wait_for_shows(2));

  // Destroying the first instance releases the folder, so a new acquire succeeds.
  first.reset();
  EXPECT_TRUE(SingleInstance::acquire(data)) << "free again once the first has ended";
}

TEST_F(SingleInstanceTest, NobodyToAskIsReportedNotPretended) {
  EXPECT_FALSE(SingleInstance::ask_running_to_show(data, 200ms));
}

TEST_F(SingleInstanceTest, AnythingButTheShowRequestIsIgnored) {
  auto first = SingleInstance::acquire(data);
  ASSERT_TRUE(first);
  first->listen([this] { ++shows; });
  // The payloads are an empty one, an unrelated one, a cut-off "sho" and a 4096-byte flood. None
  // may count as a show, and the single show counted afterwards shows the listener kept serving.
  for (const std::string& text : std::vector<std::string>{"", "hello\n", "sho", std::string(4096, 's')}) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Connects straight to the instance.sock file inside the data folder, the way any local
    // process could.
    std::strcpy(address.sun_path, (data / "instance.sock").c_str());
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::send(fd, text.data(), text.size(), MSG_NOSIGNAL);
    ::close(fd);
  }
  EXPECT_TRUE(SingleInstance::ask_running_to_show(data, 1s));
  EXPECT_TRUE(wait_for_shows(1));
}

TEST_F(SingleInstanceTest, AFolderThatCannotBeWrittenStillStarts) {
  fs::create_directories(root / "share");
  // A plain file sits where the data folder belongs, so nothing can be created there, yet acquire
  // still succeeds both times.
  std::ofstream(data) << "a file where the folder belongs";
  EXPECT_TRUE(SingleInstance::acquire(data));
  EXPECT_TRUE(SingleInstance::acquire(data)) << "guards nothing, but never blocks the start";
}

}  // namespace
}  // namespace tarnwell::shell
