/*
 * Starts the service in its own process three times over one data directory. Each time, four
 * threads create tasks until the process is killed about 600 ms in, and every title answered with
 * 201 is recorded. Afterwards SQLite's integrity check must report ok, and a fresh server on the
 * same directory must list every recorded title.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>

#include "server_process.hpp"
#include "test_support.hpp"

namespace tarnwell::test {
namespace {

// Opens the database file directly and returns the first row of SQLite's integrity check, which is
// the single word ok for a sound file.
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
    // Its own process, so it can be killed without warning.
    ServerProcess server(TARNWELL_SERVER_BINARY, dir.path());
    ApiClient api(server.port());
    api.sign_up_and_in("durable");
    std::atomic<bool> stop{false};
    std::vector<std::thread> writers;
    for (int w = 0; w < 4; ++w) {
      writers.emplace_back([&, w] {
        for (int i = 0; !stop; ++i) {
          // Unique per round, writer and iteration, for example r1w2i5, so no two posts share a
          // title.
          std::string title = "r" + std::to_string(round) + "w" + std::to_string(w) + "i" + std::to_string(i);
          try {
            // Only a 201 counts. A refusal or a dropped connection ends this writer without
            // recording the title, since that task may or may not have been stored.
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
    // Set after the kill, so writers stop either on their failed call or at the next loop check.
    stop = true;
    for (auto& writer : writers) writer.join();
  }
  // Keeps the test from passing with nothing to check: more than ten writes must have been
  // acknowledged across all rounds.
  ASSERT_GT(acknowledged.size(), 10u);
  EXPECT_EQ(integrity(dir.path() / "tarnwell.db"), "ok");
  TestServer server(dir.path());
  ApiClient api(server.port());
  api.sign_up_and_in("durable");
  std::set<std::string> stored;
  Answer listed = api.get("/tasks");
  for (const json& task : listed.data()) stored.insert(task["title"].get<std::string>());
  // Stored titles may outnumber acknowledged ones; only a missing acknowledged title fails.
  for (const std::string& title : acknowledged) EXPECT_TRUE(stored.count(title)) << title << " was lost";
}

}  // namespace
}  // namespace tarnwell::test
