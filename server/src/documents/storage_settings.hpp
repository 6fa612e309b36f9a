// A user's object-storage settings: completeness, masked secrets and the bucket they address.
#pragma once
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "documents/s3_storage.hpp"

namespace tarnwell::documents {

inline constexpr std::string_view kProviderNone = "none";
inline constexpr std::string_view kProviderLocal = "local";
inline constexpr std::string_view kProviderTencentCos = "tencent_cos";
inline constexpr std::string_view kProviderAliyunOss = "aliyun_oss";

struct TencentCosSettings {
  std::string secret_id;
  std::string secret_key;
  std::string bucket;
  std::string region;
  std::string path_prefix;
  std::string custom_domain;
};

struct AliyunOssSettings {
  std::string access_key_id;
  std::string access_key_secret;
  std::string bucket;
  std::string region;
  std::string endpoint;
  std::string path_prefix;
  std::string custom_domain;
};

struct StorageSettings {
  std::string provider{kProviderNone};
  TencentCosSettings tencent_cos;
  AliyunOssSettings aliyun_oss;
};

bool is_complete(const TencentCosSettings& settings);
bool is_complete(const AliyunOssSettings& settings);

// What a client is shown instead of a secret: never more than its last four characters.
std::string mask_secret(std::string_view secret);
// The settings as a client may see them (secrets masked).
StorageSettings masked(StorageSettings settings);
// Incoming settings with every secret that came back exactly as it was shown replaced by the stored one.
StorageSettings keeping_masked_secrets(StorageSettings incoming, const StorageSettings& stored);

// The camelCase blocks "tencentCos" and "aliyunOss" as the interface reads and sends them.
nlohmann::json to_json(const TencentCosSettings& settings);
nlohmann::json to_json(const AliyunOssSettings& settings);

// Where a provider's bucket is reached. Nothing when the settings are incomplete or malformed.
// An endpoint override (tests against a local S3-compatible server) replaces the provider's host
// and addresses buckets by path.
std::optional<S3Location> bucket_location(const StorageSettings& settings, std::string_view provider,
                                          const std::optional<std::string>& endpoint_override);

}  // namespace tarnwell::documents
