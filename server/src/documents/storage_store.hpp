// A user's storage settings in the database (sealed under the server key) and the backend a document uses.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "core/config.hpp"
#include "core/crypto.hpp"
#include "core/db.hpp"
#include "documents/storage_backend.hpp"
#include "documents/storage_settings.hpp"

namespace tarnwell::documents {

// Where a stored object lives, as recorded with its document.
struct ObjectPlace {
  std::int64_t uploader_id = 0;
  std::string provider;
  std::string bucket;
  std::string region;
  std::string endpoint;
  std::string path;
};

// Where a new upload goes: the place (without its path yet), the custom domain and the folder prefix.
struct UploadTarget {
  ObjectPlace place;
  std::string domain;
  std::string path_prefix;
};

class StorageStore {
 public:
  StorageStore(const Config& config, const crypto::SecretBox& secrets) : config_(config), secrets_(secrets) {}

  StorageSettings load(Connection& db, std::int64_t user_id) const;
  std::optional<std::string> updated_at(Connection& db, std::int64_t user_id) const;
  void save(Connection& db, std::int64_t user_id, const StorageSettings& settings) const;

  // The user's enabled and complete bucket, else the data directory.
  UploadTarget upload_target(Connection& db, std::int64_t user_id) const;
  // The backend holding an object; throws StorageError when its bucket's credentials are gone.
  std::unique_ptr<StorageBackend> backend(Connection& db, const ObjectPlace& place) const;

 private:
  std::filesystem::path objects_dir() const { return config_.data_dir / "objects"; }

  const Config& config_;
  const crypto::SecretBox& secrets_;
};

}  // namespace tarnwell::documents
