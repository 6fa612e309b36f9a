/*
 * Copies, checks and restores the SQLite store through SQLite's online backup API.
 * back_up_database writes to a ".partial" file and renames it only once the copy is complete.
 * BackupSet names its copies by UTC time, so sorting the names sorts them by age, and it keeps
 * only the newest few. DailyBackups runs a thread that calls BackupSet::make when the newest copy
 * is a day old. require_intact_database and restore_database both rely on quick_check, which
 * reports "ok" only for a sound file.
 */
#include "core/backup.hpp"

#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>
#include <stdexcept>

#include "core/data_dir.hpp"

namespace tarnwell {

namespace {

constexpr std::chrono::hours kBackupAge{24};
constexpr std::chrono::hours kCheckInterval{1};
// A service that only runs for a moment (tests, a quick restart) does not copy its store.
constexpr std::chrono::minutes kFirstCheck{1};

struct SqliteCloser {
  void operator()(sqlite3* db) const { sqlite3_close(db); }
};
using SqliteHandle = std::unique_ptr<sqlite3, SqliteCloser>;

// Opens an existing database file only: a mistyped path must not create an empty one.
SqliteHandle open_existing(const std::filesystem::path& file) {
  sqlite3* raw = nullptr;
  // Without SQLITE_OPEN_CREATE, a missing file fails here instead of becoming a new empty
  // database.
  int rc = sqlite3_open_v2(file.c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr);
  SqliteHandle db(raw);
  if (rc != SQLITE_OK) {
    throw std::runtime_error("cannot open database " + file.string() + ": " +
                             (raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc)));
  }
  sqlite3_busy_timeout(raw, 10000);
  return db;
}

// Copies every page of `from` into `to` in one step, so the copy is one consistent snapshot.
void copy_pages(sqlite3* from, sqlite3* to, const std::filesystem::path& target) {
  sqlite3_backup* backup = sqlite3_backup_init(to, "main", from, "main");
  if (!backup) throw std::runtime_error("cannot write " + target.string() + ": " + sqlite3_errmsg(to));
  // A step of -1 copies all remaining pages at once. finish runs before rc is checked, so the
  // backup object is released on both paths.
  int rc = sqlite3_backup_step(backup, -1);
  sqlite3_backup_finish(backup);
  if (rc != SQLITE_DONE) throw std::runtime_error("copy to " + target.string() + " failed: " + sqlite3_errstr(rc));
}

std::string utc_stamp() {
  auto now = std::chrono::system_clock::now();
  std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%dT%H%M%S", &utc);
  char full[40];
  // Gives names such as 20261214T070000123Z, whose fields are fixed-width, so string order is time
  // order.
  std::snprintf(full, sizeof full, "%s%03lldZ", text, static_cast<long long>(millis));
  return full;
}

bool is_backup_name(const std::string& name) { return name.starts_with("tarnwell-") && name.ends_with(".db"); }

}  // namespace

void back_up_database(const std::filesystem::path& database, const std::filesystem::path& target) {
  SqliteHandle source = open_existing(database);
  std::filesystem::path partial = target.string() + ".partial";
  // Any leftover partial file is cleared first, and the new file is created with private mode
  // before SQLite opens it.
  std::filesystem::remove(partial);
  make_private_file(partial);
  try {
    {
      SqliteHandle copy = open_existing(partial);
      copy_pages(source.get(), copy.get(), target);
    }
    std::filesystem::rename(partial, target);
  } catch (...) {
    std::error_code ignored;
    std::filesystem::remove(partial, ignored);
    throw;
  }
}

std::string quick_check(const std::filesystem::path& database) {
  try {
    SqliteHandle db = open_existing(database);
    sqlite3_stmt* statement = nullptr;
    int rc = sqlite3_prepare_v2(db.get(), "PRAGMA quick_check", -1, &statement, nullptr);
    std::string found;
    if (rc == SQLITE_OK) {
      while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
        if (!found.empty()) found += "; ";
        found += reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
      }
    }
    sqlite3_finalize(statement);
    // A failing step, or a failed open caught below, returns SQLite's message, which callers treat
    // as damage because it is not "ok".
    if (rc != SQLITE_DONE) return sqlite3_errmsg(db.get());
    return found;
  } catch (const std::runtime_error& error) {
    return error.what();
  }
}

void require_intact_database(const std::filesystem::path& database, const std::filesystem::path& backup_dir) {
  // A missing or empty file passes, so a first start on a fresh data directory is not refused.
  if (!std::filesystem::exists(database) || std::filesystem::file_size(database) == 0) return;
  std::string found = quick_check(database);
  if (found == "ok") return;
  std::string backup = (backup_dir / "<newest file>").string();
  if (auto newest = BackupSet(database, backup_dir).newest_file()) backup = newest->string();
  throw std::runtime_error("database " + database.string() + " is damaged (" + found +
                           "). Put a backup back with: tarnwell-server --data-dir " + database.parent_path().string() +
                           " --restore " + backup);
}

void restore_database(const std::filesystem::path& backup, const std::filesystem::path& database,
                      const std::filesystem::path& backup_dir) {
  if (std::string found = quick_check(backup); found != "ok") {
    throw std::runtime_error("backup " + backup.string() + " is damaged or not a database: " + found);
  }
  SqliteHandle source = open_existing(backup);
  // A backup without the schema_migrations.version column is refused even when quick_check found
  // it sound.
  if (sqlite3_table_column_metadata(source.get(), "main", "schema_migrations", "version", nullptr, nullptr, nullptr,
                                    nullptr, nullptr) != SQLITE_OK) {
    throw std::runtime_error("backup " + backup.string() + " is not a tarnwell-server database");
  }
  if (std::filesystem::exists(database) && std::filesystem::file_size(database) > 0) {
    if (quick_check(database) == "ok") {
      // A sound current store becomes an ordinary dated backup, and making it can also prune the
      // oldest ones.
      BackupSet(database, backup_dir).make();
    } else {
      // A damaged store is set aside as it is (nothing is thrown away) and replaced whole.
      std::filesystem::create_directories(backup_dir);
      std::filesystem::copy_file(database, backup_dir / ("damaged-" + utc_stamp() + ".db"));
      // The journal files are removed too, so SQLite cannot replay them into the restored content.
      for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(database.string() + suffix);
    }
  }
  make_private_file(database);
  SqliteHandle target = open_existing(database);
  copy_pages(source.get(), target.get(), database);
}

std::filesystem::path BackupSet::make() const {
  std::filesystem::create_directories(dir_);
  ::chmod(dir_.c_str(), 0700);
  std::filesystem::path target = dir_ / ("tarnwell-" + utc_stamp() + ".db");
  back_up_database(database_, target);
  std::vector<std::filesystem::path> all = files();
  // Removes the oldest files until keep_ remain, counting the new copy: with 9 files and keep_ 7,
  // indices 0 and 1 are removed.
  for (std::size_t i = 0; i + keep_ < all.size(); ++i) std::filesystem::remove(all[i]);
  return target;
}

std::optional<std::filesystem::path> BackupSet::newest_file() const {
  std::vector<std::filesystem::path> all = files();
  if (all.empty()) return std::nullopt;
  return all.back();
}

// Oldest first: the names carry their UTC time.
std::vector<std::filesystem::path> BackupSet::files() const {
  std::vector<std::filesystem::path> found;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(dir_, error)) {
    // Only names starting "tarnwell-" and ending ".db" count, so "damaged-" copies are neither
    // pruned nor suggested.
    if (entry.is_regular_file() && is_backup_name(entry.path().filename().string())) found.push_back(entry.path());
  }
  std::sort(found.begin(), found.end());
  return found;
}

// thread_ is declared last, so the set, mutex, condition variable and flag all exist before run
// starts on the new thread.
DailyBackups::DailyBackups(BackupSet set) : set_(std::move(set)), thread_([this] { run(); }) {}

DailyBackups::~DailyBackups() {
  {
    std::lock_guard lock(mutex_);
    // Because the flag is set under the lock, run either sees it before waiting or is woken by the
    // notify below.
    stopping_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void DailyBackups::run() {
  std::unique_lock lock(mutex_);
  std::chrono::steady_clock::duration wait = kFirstCheck;
  // The predicate makes wait_for return true once stopping_ is set, which ends the loop. The first
  // check comes after one minute and later ones hourly. The lock is held while a backup runs, so
  // the destructor waits for that backup to finish.
  while (!wake_.wait_for(lock, wait, [this] { return stopping_; })) {
    wait = kCheckInterval;
    try {
      auto newest = set_.newest_file();
      if (!newest ||
          std::filesystem::file_time_type::clock::now() - std::filesystem::last_write_time(*newest) >= kBackupAge) {
        set_.make();
      }
    } catch (const std::exception& error) {
      // A failed backup is only reported; the next hourly check tries again.
      std::fprintf(stderr, "automatic backup failed: %s\n", error.what());
    }
  }
}

}  // namespace tarnwell
