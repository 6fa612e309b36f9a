// The service's data directory: private to this user and held by one service at a time.
#pragma once
#include <filesystem>

namespace tarnwell {

// Creates the directory (0700) or checks an existing one, then takes its exclusive lock for the
// object's lifetime. Throws std::runtime_error with a message naming the directory when another
// service holds it or other users may write to it.
class DataDirectory {
 public:
  explicit DataDirectory(std::filesystem::path dir);
  ~DataDirectory();
  DataDirectory(const DataDirectory&) = delete;
  DataDirectory& operator=(const DataDirectory&) = delete;

  const std::filesystem::path& path() const { return dir_; }
  std::filesystem::path database_file() const { return dir_ / "tarnwell.db"; }
  std::filesystem::path backup_dir() const { return dir_ / "backups"; }

 private:
  std::filesystem::path dir_;
  int lock_fd_ = -1;
};

// Creates the file if missing and makes it readable by this user only.
void make_private_file(const std::filesystem::path& file);

}  // namespace tarnwell
