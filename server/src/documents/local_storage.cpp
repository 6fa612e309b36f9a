/*
 * Keeps objects as files under root_. put moves the uploaded temporary file into place by rename,
 * falls back to copy-then-rename across file systems, and syncs the file and its directory so the
 * stored object outlives a crash. open returns a reader that can hand its descriptor over for
 * direct sending, or read with pread. Every key passes through path_of before any file system
 * call.
 */
#include "documents/local_storage.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "documents/object_keys.hpp"

namespace tarnwell::documents {

namespace {

namespace fs = std::filesystem;

// Reads errno itself, so it must be called straight after the failing system call.
[[noreturn]] void fail(const std::string& what, const fs::path& path) {
  throw StorageError(what + " " + path.string() + ": " + std::strerror(errno));
}

void sync_path(const fs::path& path, int flags) {
  FileDescriptor fd(::open(path.c_str(), flags | O_CLOEXEC));
  if (fd.get() < 0 || ::fsync(fd.get()) != 0) fail("cannot sync", path);
}

// When the temporary file lives on another file system: copy beside the target, then rename.
void copy_into_place(const fs::path& file, const fs::path& target) {
  // The copy is written under a ".part" name so a half-copied file never appears under the real
  // key; the rename then makes it appear whole.
  fs::path part = target;
  part += ".part";
  std::error_code error;
  fs::copy_file(file, part, fs::copy_options::overwrite_existing, error);
  if (error) throw StorageError("cannot copy into " + part.string() + ": " + error.message());
  sync_path(part, O_RDONLY);
  fs::rename(part, target, error);
  if (error) {
    fs::remove(part, error);
    throw StorageError("cannot move into " + target.string());
  }
}

class LocalReader : public ObjectReader {
 public:
  explicit LocalReader(const fs::path& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
    if (fd_.get() < 0) fail("cannot open", path);
  }

  // Hands the descriptor to the caller; content_reply then sends from it and does not call read.
  FileDescriptor take_file() override { return std::move(fd_); }

  // pread keeps no file position, so reads at any offset are independent. Interrupted calls are
  // retried. A short count is returned as is, and 0 means end of file.
  std::size_t read(std::uint64_t offset, std::span<char> out) override {
    while (true) {
      ssize_t got = ::pread(fd_.get(), out.data(), out.size(), static_cast<off_t>(offset));
      if (got >= 0) return static_cast<std::size_t>(got);
      if (errno != EINTR) throw StorageError(std::string("read failed: ") + std::strerror(errno));
    }
  }

 private:
  FileDescriptor fd_;
};

}  // namespace

fs::path LocalStorage::path_of(const std::string& key) const {
  if (!is_valid_object_key(key)) throw StorageError("refused object key of unexpected shape");
  return root_ / key;
}

void LocalStorage::put(const std::string& key, const fs::path& file, std::string_view) {
  fs::path target = path_of(key);
  std::error_code error;
  fs::create_directories(target.parent_path(), error);
  if (error) throw StorageError("cannot create " + target.parent_path().string() + ": " + error.message());
  // The data is synced before the rename so the name never points at unwritten bytes. The
  // directory is synced after the rename so the new entry itself persists.
  sync_path(file, O_RDONLY);
  fs::rename(file, target, error);
  if (error == std::errc::cross_device_link) {
    copy_into_place(file, target);
  } else if (error) {
    throw StorageError("cannot move into " + target.string() + ": " + error.message());
  }
  sync_path(target.parent_path(), O_RDONLY | O_DIRECTORY);
}

std::unique_ptr<ObjectReader> LocalStorage::open(const std::string& key, std::uint64_t) {
  return std::make_unique<LocalReader>(path_of(key));
}

// Removing a file that is already gone is not an error here, so a garbage sweep can clear such a
// row.
void LocalStorage::remove(const std::string& key) {
  std::error_code error;
  fs::remove(path_of(key), error);
  if (error) throw StorageError("cannot remove object: " + error.message());
}

}  // namespace tarnwell::documents
