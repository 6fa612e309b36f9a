// Online copies of the database (SQLite's backup API): on demand, daily, before migrations, and restore.
#pragma once
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace tarnwell {

// Writes a consistent copy of the database to `target` (mode 0600) while others keep writing to
// it; the copy appears only once complete.
void back_up_database(const std::filesystem::path& database, const std::filesystem::path& target);

// Answers "ok", or what SQLite's quick check found wrong with the file.
std::string quick_check(const std::filesystem::path& database);

// Refuses to start on a damaged database, saying how to put a backup back.
void require_intact_database(const std::filesystem::path& database, const std::filesystem::path& backup_dir);

// Replaces the database's content with a checked backup; the current content is kept as one
// more backup first. The caller holds the data directory.
void restore_database(const std::filesystem::path& backup, const std::filesystem::path& database,
                      const std::filesystem::path& backup_dir);

// The automatic backups of one database: named by their UTC time, the newest `keep` kept.
class BackupSet {
 public:
  BackupSet(std::filesystem::path database, std::filesystem::path dir, std::size_t keep = 7)
      : database_(std::move(database)), dir_(std::move(dir)), keep_(keep) {}
  std::filesystem::path make() const;
  std::optional<std::filesystem::path> newest_file() const;

 private:
  std::vector<std::filesystem::path> files() const;

  std::filesystem::path database_;
  std::filesystem::path dir_;
  std::size_t keep_;
};

// Makes a backup when the newest is a day old, checking every hour until stopped.
class DailyBackups {
 public:
  explicit DailyBackups(BackupSet set);
  ~DailyBackups();
  DailyBackups(const DailyBackups&) = delete;
  DailyBackups& operator=(const DailyBackups&) = delete;

 private:
  void run();

  BackupSet set_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace tarnwell
