/*
 * Drives the service binary's --backup and --restore options end to end, and BackupSet and
 * Database directly. A backup taken while a service runs passes quick_check and is never written
 * over an existing file. A restore is refused while the data directory is in use; once the service
 * stops, restoring brings back only the earlier writes and keeps the replaced store under backups.
 * BackupSet keeps seven copies, and Database calls its callback only when migrations are pending.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <fstream>

#include "core/backup.hpp"
#include "test_support.hpp"

namespace tarnwell::test {
namespace {

struct CommandRun {
  int exit_code;
  std::string output;
};

// Runs the service binary with these arguments (test-made paths only) and collects its output.
CommandRun run_server(const std::string& arguments) {
  std::string output;
  // stderr is folded into the pipe so refusal messages can be searched in the collected output.
  FILE* pipe = popen((std::string(TARNWELL_SERVER_BINARY) + " " + arguments + " 2>&1").c_str(), "r");
  char buffer[256];
  while (fgets(buffer, sizeof buffer, pipe)) output += buffer;
  int status = pclose(pipe);
  // A run ended by a signal reports -1, which no test expects, so it fails every exit-code
  // comparison.
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

std::vector<std::string> titles(const ApiClient& api) {
  std::vector<std::string> found;
  Answer listed = api.get("/tasks");
  for (const json& task : listed.data()) found.push_back(task["title"]);
  // Sorted so comparisons do not depend on the order the API lists tasks.
  std::sort(found.begin(), found.end());
  return found;
}

// Write, back up while serving, write more, restore: the first writes are back, the later ones
// gone, and the store is intact.
TEST(Backup, RoundTripThroughTheCommandLine) {
  TempDir dir;
  std::filesystem::path data = dir.path() / "data", copy = dir.path() / "copy.db";
  std::string data_arg = "--data-dir " + data.string();
  auto server = std::make_unique<TestServer>(data);
  ApiClient api(server->port());
  api.sign_up_and_in("keeper");
  api.post("/tasks", {{"title", "备份前"}});

  CommandRun backup = run_server(data_arg + " --backup " + copy.string());
  ASSERT_EQ(backup.exit_code, 0) << backup.output;
  EXPECT_EQ(quick_check(copy), "ok");
  EXPECT_EQ(run_server(data_arg + " --backup " + copy.string()).exit_code, 1) << "an existing file is not overwritten";

  api.post("/tasks", {{"title", "备份后"}});
  CommandRun refused = run_server(data_arg + " --restore " + copy.string());
  EXPECT_EQ(refused.exit_code, 1);
  EXPECT_NE(refused.output.find("in use by another tarnwell-server"), std::string::npos) << refused.output;

  // Stopping the service releases the data directory; only then is the same restore accepted.
  server.reset();
  CommandRun restored = run_server(data_arg + " --restore " + copy.string());
  ASSERT_EQ(restored.exit_code, 0) << restored.output;
  EXPECT_EQ(quick_check(data / "tarnwell.db"), "ok");

  server = std::make_unique<TestServer>(data);
  api = ApiClient(server->port());
  api.sign_up_and_in("keeper");
  EXPECT_EQ(titles(api), std::vector<std::string>{"备份前"});
  // The replaced store was kept: nothing is lost by restoring the wrong file.
  std::vector<std::filesystem::path> kept;
  // The restore moved the replaced store into data/backups, and exactly one copy is expected
  // there.
  for (const auto& entry : std::filesystem::directory_iterator(data / "backups")) kept.push_back(entry.path());
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(quick_check(kept[0]), "ok");
}

TEST(Backup, RestoreRefusesWhatIsNotABackup) {
  TempDir dir;
  std::filesystem::path data = dir.path() / "data", junk = dir.path() / "junk.db";
  { TestServer server(data); }
  std::ofstream(junk) << "not a database";
  CommandRun refused = run_server("--data-dir " + data.string() + " --restore " + junk.string());
  EXPECT_EQ(refused.exit_code, 1);
  EXPECT_NE(refused.output.find("junk.db"), std::string::npos) << refused.output;
  EXPECT_EQ(run_server("--data-dir " + data.string() + " --restore " + (dir.path() / "missing.db").string()).exit_code,
            1);
}

TEST(Backup, TheNewestSevenAreKeptAndAMigrationIsPrecededByOne) {
  TempDir dir;
  std::filesystem::path file = dir.path() / "store.db", backups = dir.path() / "backups";
  { Database database(file); }
  BackupSet set(file, backups);
  // Nine copies with the newest seven kept means two are pruned.
  for (int i = 0; i < 9; ++i) set.make();
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(backups), std::filesystem::directory_iterator()), 7);

  // A store from an older version: one migration recorded, the rest still to come.
  std::filesystem::path old = dir.path() / "old.db";
  {
    Connection connection(old);
    connection.script(
        "CREATE TABLE schema_migrations (version INTEGER PRIMARY KEY, name TEXT NOT NULL, applied_at TEXT NOT NULL);"
        "INSERT INTO schema_migrations VALUES (999, 'future', '2026-01-01T00:00:00Z');");
  }
  int calls = 0;
  {
    // The callback runs once before migrations are applied to the older store; the second open
    // finds nothing pending and does not call it.
    Database upgraded(old, [&] { ++calls; });
  }
  EXPECT_EQ(calls, 1);
  {
    Database again(old, [&] { ++calls; });
  }
  EXPECT_EQ(calls, 1) << "nothing to migrate, no copy";
}

}  // namespace
}  // namespace tarnwell::test
