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

std::filesystem::path UploadedFile::take() { return std::exchange(temp_path_, {}); }

UploadReceiver::UploadReceiver(std::filesystem::path temp_dir, std::uint64_t file_limit)
    : temp_dir_(std::move(temp_dir)), file_limit_(file_limit) {}

UploadReceiver::~UploadReceiver() {
  if (fd_ >= 0) ::close(fd_);
}

UploadReceiver::Outcome UploadReceiver::add(const char* field, const char* file_name, const char* media_type,
                                            const char* data, std::size_t size, std::uint64_t offset) {
  if (outcome_ != Outcome::ok) return outcome_;
  std::string key = field ? field : "";
  if (!file_name) {
    field_bytes_ += key.size() + size;
    if (field_bytes_ > kMaxFieldBytes) return fail(Outcome::fields_too_large);
    if (offset == 0) upload_.fields_.emplace_back(key, std::string());
    upload_.fields_.back().second.append(data, size);
    return outcome_;
  }
  if (fd_ < 0) {
    if (upload_.has_file()) return fail(Outcome::second_file);
    std::string pattern = (temp_dir_ / "upload-XXXXXX").string();
    fd_ = ::mkstemp(pattern.data());  // private (0600) and never an existing file
    if (fd_ < 0) {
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
  if (upload_.size_ + size > file_limit_) return fail(Outcome::file_too_large);
  for (std::size_t done = 0; done < size;) {
    ssize_t n = ::write(fd_, data + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      std::fprintf(stderr, "upload: cannot write the temporary file: %s\n", std::strerror(errno));
      return fail(Outcome::write_failed);
    }
    done += static_cast<std::size_t>(n);
  }
  upload_.size_ += size;
  return outcome_;
}

UploadedFile& UploadReceiver::finish() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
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
  discard();
  return outcome_;
}

}  // namespace tarnwell
