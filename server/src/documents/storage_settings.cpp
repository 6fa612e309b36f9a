/*
 * Checks, masks and resolves a user's object-storage settings. is_complete and bucket_location
 * decide whether a provider block can be used, and the private text helpers normalise bucket,
 * region and host names. mask_secret, masked and keeping_masked_secrets work as a pair: secrets go
 * out masked, and when a client sends a mask back unchanged, the stored secret is kept.
 * bucket_location turns a Tencent or Aliyun block into an S3Location, either with the provider's
 * own host or with an override that switches to path-style addressing.
 */
#include "documents/storage_settings.hpp"

#include <algorithm>
#include <cctype>

namespace tarnwell::documents {

namespace {

constexpr std::size_t kVisibleSecretTail = 4;
// For example, a 16-character secret is shown as eight asterisks followed by its last four
// characters, while an 11-character secret is shown as the asterisks alone.
constexpr std::size_t kShortestPartlyShownSecret = 12;  // shorter secrets are masked whole
constexpr std::string_view kMask = "********";

// The empty string counts as blank too, so a field that is missing and a field that holds only
// spaces are treated the same way.
bool blank(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isspace(c); });
}

std::string trimmed(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  return std::string(text);
}

// Host names, buckets and regions: lower-case letters, digits, dots and hyphens only.
std::optional<std::string> dns_label_text(std::string_view raw) {
  std::string text = trimmed(raw);
  // Text is lower-cased before it is checked, so " My-Bucket " becomes "my-bucket". The result
  // must be 1 to 253 characters long, must not start with a dot or a hyphen and must not contain
  // "..".
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  bool plain = !text.empty() && text.size() <= 253 && std::all_of(text.begin(), text.end(), [](unsigned char c) {
    return std::isalnum(c) || c == '.' || c == '-';
  });
  if (!plain || text.front() == '.' || text.front() == '-' || text.find("..") != std::string::npos) return std::nullopt;
  return text;
}

std::string keep_if_masked(std::string incoming, const std::string& stored) {
  // The stored value is kept only when the client sent back exactly the mask of it. If nothing is
  // stored, the incoming text is used as it is, even when it looks like a mask.
  return !stored.empty() && incoming == mask_secret(stored) ? stored : incoming;
}

std::optional<S3Location> location(std::string_view host, std::string_view bucket, std::string_view region,
                                   std::string key_id, std::string secret,
                                   const std::optional<std::string>& endpoint_override) {
  auto clean_bucket = dns_label_text(bucket);
  auto clean_region = dns_label_text(region);
  auto clean_host = dns_label_text(host);
  // Both keys must hold something other than whitespace. They are trimmed before they are kept,
  // but they are not lower-cased the way names are.
  if (!clean_bucket || !clean_region || !clean_host || blank(key_id) || blank(secret)) return std::nullopt;
  S3Location out;
  out.endpoint = endpoint_override ? *endpoint_override : "https://" + *clean_host;
  // An override keeps its own scheme and switches to "endpoint/bucket/key" addressing. Without
  // one, the host is always reached over https.
  out.path_style = endpoint_override.has_value();
  out.bucket = *clean_bucket;
  out.region = *clean_region;
  out.access_key_id = trimmed(key_id);
  out.secret_access_key = trimmed(secret);
  return out;
}

// The Aliyun endpoint may be given with its https:// scheme; any other scheme is refused.
std::optional<std::string> endpoint_host(std::string_view endpoint) {
  std::string text = trimmed(endpoint);
  constexpr std::string_view kHttps = "https://";
  if (text.size() >= kHttps.size() && std::equal(kHttps.begin(), kHttps.end(), text.begin(), [](char a, char b) {
        return a == std::tolower(static_cast<unsigned char>(b));
      })) {
    text.erase(0, kHttps.size());
  }
  while (!text.empty() && text.back() == '/') text.pop_back();
  return dns_label_text(text);
}

}  // namespace

bool is_complete(const TencentCosSettings& s) {
  // Only the credentials, the bucket and the region are required; pathPrefix and customDomain may
  // be empty.
  return !blank(s.secret_id) && !blank(s.secret_key) && !blank(s.bucket) && !blank(s.region);
}

bool is_complete(const AliyunOssSettings& s) {
  return !blank(s.access_key_id) && !blank(s.access_key_secret) && !blank(s.bucket) && !blank(s.region) &&
         !blank(s.endpoint);
}

std::string mask_secret(std::string_view secret) {
  if (secret.empty()) return "";
  // Secrets shorter than 12 characters are masked whole, so a short secret never has a third of
  // its characters shown.
  if (secret.size() < kShortestPartlyShownSecret) return std::string(kMask);
  return std::string(kMask) + std::string(secret.substr(secret.size() - kVisibleSecretTail));
}

StorageSettings masked(StorageSettings settings) {
  // Only the secret halves are masked; secret_id and access_key_id reach the client unchanged.
  settings.tencent_cos.secret_key = mask_secret(settings.tencent_cos.secret_key);
  settings.aliyun_oss.access_key_secret = mask_secret(settings.aliyun_oss.access_key_secret);
  return settings;
}

StorageSettings keeping_masked_secrets(StorageSettings incoming, const StorageSettings& stored) {
  incoming.tencent_cos.secret_key =
      keep_if_masked(std::move(incoming.tencent_cos.secret_key), stored.tencent_cos.secret_key);
  incoming.aliyun_oss.access_key_secret =
      keep_if_masked(std::move(incoming.aliyun_oss.access_key_secret), stored.aliyun_oss.access_key_secret);
  return incoming;
}

nlohmann::json to_json(const TencentCosSettings& s) {
  return {{"secretId", s.secret_id}, {"secretKey", s.secret_key},   {"bucket", s.bucket},
          {"region", s.region},      {"pathPrefix", s.path_prefix}, {"customDomain", s.custom_domain}};
}

nlohmann::json to_json(const AliyunOssSettings& s) {
  return {{"accessKeyId", s.access_key_id},
          {"accessKeySecret", s.access_key_secret},
          {"bucket", s.bucket},
          {"region", s.region},
          {"endpoint", s.endpoint},
          {"pathPrefix", s.path_prefix},
          {"customDomain", s.custom_domain}};
}

std::optional<S3Location> bucket_location(const StorageSettings& settings, std::string_view provider,
                                          const std::optional<std::string>& endpoint_override) {
  if (provider == kProviderTencentCos) {
    const auto& s = settings.tencent_cos;
    // The region is checked here as well as in location, because it forms part of the host name
    // "cos.<region>.myqcloud.com".
    auto region = dns_label_text(s.region);
    if (!region) return std::nullopt;
    return location("cos." + *region + ".myqcloud.com", s.bucket, s.region, s.secret_id, s.secret_key,
                    endpoint_override);
  }
  if (provider == kProviderAliyunOss) {
    const auto& s = settings.aliyun_oss;
    auto host = endpoint_host(s.endpoint);
    if (!host) return std::nullopt;
    return location(*host, s.bucket, s.region, s.access_key_id, s.access_key_secret, endpoint_override);
  }
  // Any other provider, including "none" and "local", has no bucket.
  return std::nullopt;
}

}  // namespace tarnwell::documents
