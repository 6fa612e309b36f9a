#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <regex>
#include <set>

#include "test_support.hpp"

namespace tarnwell::test {
namespace {

// The service as its own process, so it can be killed without warning.
class ServerProcess {
 public:
  explicit ServerProcess(const std::filesystem::path& data_dir) {
    int out[2];
    if (pipe(out) != 0) throw std::runtime_error("pipe failed");
    pid_ = fork();
    if (pid_ == 0) {
      dup2(out[1], STDOUT_FILENO);
      int null = open("/dev/null", O_WRONLY);
      dup2(null, STDERR_FILENO);
      execl(TARNWELL_SERVER_BINARY, TARNWELL_SERVER_BINARY, "--port", "0", "--data-dir", data_dir.c_str(), nullptr);
      _exit(127);
    }
    close(out[1]);
    std::string line;
    char c;
    while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
    close(out[0]);
    std::smatch m;
    if (!std::regex_search(line, m, std::regex(R"(:(\d+)$)"))) throw std::runtime_error("no port: " + line);
    port_ = std::stoi(m[1]);
  }
  ~ServerProcess() { kill_now(); }
  int port() const { return port_; }
  void kill_now() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  int port_ = 0;
};

std::string integrity(const std::filesystem::path& file) {
  Connection connection(file);
  auto row = connection.query("PRAGMA integrity_check");
  row.step();
  return row.text("integrity_check");
}

// Killed mid-write again and again: every acknowledged task is still there and the store is sound.
TEST(Durability, KillNineUnderWriteLoadLosesNoAcknowledgedWrite) {
  TempDir dir;
  std::set<std::string> acknowledged;
  std::mutex acknowledged_mutex;
  for (int round = 0; round < 3; ++round) {
    ServerProcess server(dir.path());
    ApiClient api(server.port());
    api.sign_up_and_in("durable");
    std::atomic<bool> stop{false};
    std::vector<std::thread> writers;
    for (int w = 0; w < 4; ++w) {
      writers.emplace_back([&, w] {
        for (int i = 0; !stop; ++i) {
          std::string title = "r" + std::to_string(round) + "w" + std::to_string(w) + "i" + std::to_string(i);
          try {
            if (api.post("/tasks", {{"title", title}}).status != 201) return;
          } catch (const std::exception&) {
            return;  // the service is gone
          }
          std::lock_guard lock(acknowledged_mutex);
          acknowledged.insert(title);
        }
      });
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    server.kill_now();
    stop = true;
    for (auto& writer : writers) writer.join();
  }
  ASSERT_GT(acknowledged.size(), 10u);
  EXPECT_EQ(integrity(dir.path() / "tarnwell.db"), "ok");
  TestServer server(dir.path());
  ApiClient api(server.port());
  api.sign_up_and_in("durable");
  std::set<std::string> stored;
  Answer listed = api.get("/tasks");
  for (const json& task : listed.data()) stored.insert(task["title"].get<std::string>());
  for (const std::string& title : acknowledged) EXPECT_TRUE(stored.count(title)) << title << " was lost";
}

}  // namespace
}  // namespace tarnwell::test
