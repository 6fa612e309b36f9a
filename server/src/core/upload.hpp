// A multipart upload received to a temporary file, handed to the route's handler.
#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/file_descriptor.hpp"

namespace tarnwell {

// The file part lies in a private temporary file below the data directory; it is removed when
// this object goes away unless the handler took it (moved it into storage).
class UploadedFile {
 public:
  UploadedFile() = default;
  ~UploadedFile();
  UploadedFile(const UploadedFile&) = delete;
  UploadedFile& operator=(const UploadedFile&) = delete;

  bool has_file() const { return !temp_path_.empty(); }
  const std::filesystem::path& temp_path() const { return temp_path_; }
  // The client's name for the file: metadata only, never part of a path.
  const std::string& file_name() const { return file_name_; }
  const std::string& media_type() const { return media_type_; }
  std::uint64_t size() const { return size_; }
  // A text field of the form, or nothing when absent.
  std::optional<std::string> field(std::string_view name) const;

  // Hands the temporary file over: the caller now owns it and must move or remove it.
  std::filesystem::path take();

 private:
  friend class UploadReceiver;
  std::filesystem::path temp_path_;
  std::string file_name_;
  std::string media_type_;
  std::uint64_t size_ = 0;
  std::vector<std::pair<std::string, std::string>> fields_;
};

// Writes the parts of a multipart body as they arrive: the one file part to a temporary file,
// the other fields to bounded text.
class UploadReceiver {
 public:
  enum class Outcome { ok, file_too_large, fields_too_large, second_file, write_failed };

  UploadReceiver(std::filesystem::path temp_dir, std::uint64_t file_limit);
  UploadReceiver(const UploadReceiver&) = delete;
  UploadReceiver& operator=(const UploadReceiver&) = delete;

  // One piece of a part; `file_name` is set for file parts. Stops at the first failure.
  Outcome add(const char* field, const char* file_name, const char* media_type, const char* data, std::size_t size,
              std::uint64_t offset);
  Outcome outcome() const { return outcome_; }
  // Closes the file; the upload is complete.
  UploadedFile& finish();
  // Drops whatever was received (the temporary file included).
  void discard();

 private:
  Outcome fail(Outcome outcome);
  void start_writeback();

  static constexpr std::size_t kMaxFieldBytes = 64 * 1024;
  static constexpr std::uint64_t kWritebackStep = 8 * 1024 * 1024;
  std::filesystem::path temp_dir_;
  std::uint64_t file_limit_;
  std::size_t field_bytes_ = 0;
  FileDescriptor fd_;
  std::uint64_t written_back_ = 0;
  std::string file_field_;
  Outcome outcome_ = Outcome::ok;
  UploadedFile upload_;
};

}  // namespace tarnwell
