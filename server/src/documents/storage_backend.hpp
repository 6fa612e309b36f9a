// One interface for every place that keeps document bytes: the data directory or an S3-compatible bucket.
#pragma once
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include "core/file_descriptor.hpp"

namespace tarnwell::documents {

// A storage failure; the text is technical detail for the log, never shown to users.
class StorageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Pulls an object's bytes in order, so an answer can be written as it is read.
class ObjectReader {
 public:
  virtual ~ObjectReader() = default;
  // Copies bytes starting at offset into out; returns how many (0 only at the end).
  virtual std::size_t read(std::uint64_t offset, std::span<char> out) = 0;
  // The open file behind an object on local disk, so the kernel can send it; not open otherwise.
  virtual FileDescriptor take_file() { return {}; }
};

class StorageBackend {
 public:
  virtual ~StorageBackend() = default;
  // Stores the file under key. The file may be moved away: it is a temporary file the caller gives up.
  virtual void put(const std::string& key, const std::filesystem::path& file, std::string_view media_type) = 0;
  // A reader of an object of the given size.
  virtual std::unique_ptr<ObjectReader> open(const std::string& key, std::uint64_t size) = 0;
  // Removing an object that is already gone is not an error.
  virtual void remove(const std::string& key) = 0;
};

}  // namespace tarnwell::documents
