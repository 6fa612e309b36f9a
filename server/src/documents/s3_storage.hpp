// Objects in an S3-compatible bucket (Tencent COS, Aliyun OSS), signed with AWS Signature V4 by libcurl.
#pragma once
#include <string>

#include "documents/storage_backend.hpp"

namespace tarnwell::documents {

struct S3Location {
  std::string endpoint;     // "https://host[:port]"; plain http only where the service allows it (tests)
  bool path_style = false;  // "endpoint/bucket/key" instead of "bucket.host/key"
  std::string bucket;
  std::string region;
  std::string access_key_id;
  std::string secret_access_key;
};

class S3Storage : public StorageBackend {
 public:
  explicit S3Storage(S3Location location) : location_(std::move(location)) {}

  void put(const std::string& key, const std::filesystem::path& file, std::string_view media_type) override;
  std::unique_ptr<ObjectReader> open(const std::string& key, std::uint64_t size) override;
  void remove(const std::string& key) override;

  // The object's address; the key must have the generated shape.
  std::string object_url(const std::string& key) const;

 private:
  S3Location location_;
};

}  // namespace tarnwell::documents
