// The default storage: objects as files under a folder of the data directory.
#pragma once
#include <filesystem>

#include "documents/storage_backend.hpp"

namespace tarnwell::documents {

class LocalStorage : public StorageBackend {
 public:
  explicit LocalStorage(std::filesystem::path root) : root_(std::move(root)) {}

  void put(const std::string& key, const std::filesystem::path& file, std::string_view media_type) override;
  std::unique_ptr<ObjectReader> open(const std::string& key, std::uint64_t size) override;
  void remove(const std::string& key) override;

 private:
  // Only keys of the generated shape map to a path, so a stored record can never point outside the root.
  std::filesystem::path path_of(const std::string& key) const;

  std::filesystem::path root_;
};

}  // namespace tarnwell::documents
