/*
 * Prepares the service's data directory and holds on to it. prepare creates the directory or
 * checks an existing one. The DataDirectory constructor then takes a non-blocking exclusive flock
 * on tarnwell.lock and keeps that descriptor open until destruction, so a second process fails at
 * once. Last, the database file and any existing -wal and -shm files are made mode 0600. Failures
 * throw std::runtime_error, with fail putting the directory path in front of the message.
 */
#include "core/data_dir.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace tarnwell {

namespace {

[[noreturn]] void fail(const std::filesystem::path& dir, const std::string& what) {
  throw std::runtime_error("data directory " + dir.string() + ": " + what);
}

std::string octal_mode(mode_t mode) {
  char text[8];
  // Only the permission and special bits are kept; for example st_mode 040757 becomes "0757".
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

// A new directory is made private; an existing one is never loosened or silently tightened:
// one others may write to (a shared /tmp) is refused.
void prepare(const std::filesystem::path& dir) {
  if (!dir.parent_path().empty()) std::filesystem::create_directories(dir.parent_path());
  // A successful mkdir means the directory is new and already private; only EEXIST goes on to
  // checking the existing one.
  if (::mkdir(dir.c_str(), 0700) == 0) return;
  if (errno != EEXIST) fail(dir, std::string("cannot be created: ") + std::strerror(errno));
  struct stat info {};
  if (::stat(dir.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) fail(dir, "exists but is not a directory");
  // Only group or other write bits are refused; a readable directory such as 0755 passes
  // unchanged.
  if (info.st_mode & (S_IWGRP | S_IWOTH)) {
    fail(dir, "is writable by other users (mode " + octal_mode(info.st_mode) +
                  "); use a private directory (chmod 700) for the service's data");
  }
}

}  // namespace

void make_private_file(const std::filesystem::path& file) {
  int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) throw std::runtime_error("cannot open " + file.string() + ": " + std::strerror(errno));
  // The open mode applies only when the file is created, so fchmod also narrows an existing wider
  // file. The descriptor is closed before the result is checked, so it is not left open on
  // failure.
  int changed = ::fchmod(fd, 0600);
  ::close(fd);
  if (changed != 0) throw std::runtime_error("cannot make " + file.string() + " private: " + std::strerror(errno));
}

DataDirectory::DataDirectory(std::filesystem::path dir) : dir_(std::move(dir)) {
  prepare(dir_);
  std::filesystem::path lock_file = dir_ / "tarnwell.lock";
  lock_fd_ = ::open(lock_file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (lock_fd_ < 0) fail(dir_, std::string("cannot open its lock file: ") + std::strerror(errno));
  // LOCK_NB makes a lock already held elsewhere fail immediately instead of waiting. The lock
  // lasts while lock_fd_ is open, until the destructor closes it.
  if (::flock(lock_fd_, LOCK_EX | LOCK_NB) != 0) {
    ::close(lock_fd_);
    fail(dir_, "is in use by another tarnwell-server; stop it first or choose another --data-dir");
  }
  // SQLite gives its -wal and -shm files the database file's mode.
  for (const char* suffix : {"", "-wal", "-shm"}) {
    std::filesystem::path file = database_file().string() + suffix;
    // The main database file is always created; the -wal and -shm files are only narrowed when
    // they already exist.
    if (*suffix == '\0' || std::filesystem::exists(file)) make_private_file(file);
  }
}

DataDirectory::~DataDirectory() {
  if (lock_fd_ >= 0) ::close(lock_fd_);
}

}  // namespace tarnwell
