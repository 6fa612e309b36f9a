/*
 * Collects a multipart upload's pieces: text fields in memory and at most one file streamed to a
 * private temporary file. UploadReceiver::add is called for every piece in order. The first
 * failure is kept, deletes the temporary file, and answers all later calls. finish hands over the
 * UploadedFile, which deletes its file on destruction unless take moved the path out.
 */
#include "core/upload.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace tarnwell {

UploadedFile::~UploadedFile() {
  if (temp_path_.empty()) return;
  std::error_code ignored;
  std::filesystem::remove(temp_path_, ignored);
}

std::optional<std::string> UploadedFile::field(std::string_view name) const {
  for (const auto& [key, value] : fields_)
    if (key == name) return value;
  return std::nullopt;
}

// Leaves the path empty so the destructor no longer deletes the file; the caller now owns it.
std::filesystem::path UploadedFile::take() { return std::exchange(temp_path_, {}); }

UploadReceiver::UploadReceiver(std::filesystem::path temp_dir, std::uint64_t file_limit)
    : temp_dir_(std::move(temp_dir)), file_limit_(file_limit) {}

UploadReceiver::Outcome UploadReceiver::add(const char* field, const char* file_name, const char* media_type,
                                            const char* data, std::size_t size, std::uint64_t offset) {
  if (outcome_ != Outcome::ok) return outcome_;
  std::string key = field ? field : "";
  if (!file_name) {
    // Field names and values together are counted against kMaxFieldBytes; offset 0 opens a new
    // field and later pieces extend the last one.
    field_bytes_ += key.size() + size;
    if (field_bytes_ > kMaxFieldBytes) return fail(Outcome::fields_too_large);
    if (offset == 0) upload_.fields_.emplace_back(key, std::string());
    upload_.fields_.back().second.append(data, size);
    return outcome_;
  }
  if (!fd_) {
    // Only the first file part opens a file. Once its descriptor is open, a piece of another field
    // or a new part at offset 0 means a second file.
    if (upload_.has_file()) return fail(Outcome::second_file);
    std::string pattern = (temp_dir_ / "upload-XXXXXX").string();
    // mkstemp rewrites the X's in `pattern`, so the stored path is the file's real name.
    fd_ = FileDescriptor(::mkstemp(pattern.data()));  // private (0600) and never an existing file
    if (!fd_) {
      std::fprintf(stderr, "upload: cannot create a temporary file: %s\n", std::strerror(errno));
      return fail(Outcome::write_failed);
    }
    upload_.temp_path_ = pattern;
    upload_.file_name_ = file_name;
    upload_.media_type_ = media_type ? media_type : "application/octet-stream";
    file_field_ = key;
  } else if (key != file_field_ || offset == 0) {
    return fail(Outcome::second_file);
  }
  // The limit is checked before writing, so a refused piece never reaches the disk.
  if (upload_.size_ + size > file_limit_) return fail(Outcome::file_too_large);
  for (std::size_t done = 0; done < size;) {
    ssize_t n = ::write(fd_.get(), data + done, size - done);
    // Writes are retried on EINTR and continue after short writes; a write of 0 counts as a
    // failure.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      std::fprintf(stderr, "upload: cannot write the temporary file: %s\n", std::strerror(errno));
      return fail(Outcome::write_failed);
    }
    done += static_cast<std::size_t>(n);
  }
  upload_.size_ += size;
  start_writeback();
  return outcome_;
}

// The disk gets the file's bytes while the rest still arrives, so the one fsync before the upload is
// acknowledged waits only for the last few MiB. A failure here only loses that head start: the
// fsync still decides.
void UploadReceiver::start_writeback() {
  if (upload_.size_ - written_back_ < kWritebackStep) return;
  ::sync_file_range(fd_.get(), static_cast<off_t>(written_back_), static_cast<off_t>(upload_.size_ - written_back_),
                    SYNC_FILE_RANGE_WRITE);
  written_back_ = upload_.size_;
}

UploadedFile& UploadReceiver::finish() {
  // Replacing the descriptor ends writing; the file stays on disk and still belongs to `upload_`.
  fd_ = FileDescriptor();
  return upload_;
}

void UploadReceiver::discard() {
  finish();
  std::filesystem::path dropped = upload_.take();
  std::error_code ignored;
  if (!dropped.empty()) std::filesystem::remove(dropped, ignored);
}

UploadReceiver::Outcome UploadReceiver::fail(Outcome outcome) {
  outcome_ = outcome;
  // The temporary file is removed, but fields gathered so far stay in `upload_`.
  discard();
  return outcome_;
}

}  // namespace tarnwell
