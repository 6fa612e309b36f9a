/*
 * Keeps each user's storage settings in the storage_settings table, one row per user, with each
 * provider block saved as JSON sealed by the server's SecretBox. load and save are the read and
 * upsert pair that the storage routes use. upload_target picks where a new document goes, and
 * backend rebuilds the StorageBackend for an object that is already stored, taking its bucket from
 * the document's recorded place and its credentials from the uploader's current settings.
 */
#include "documents/storage_store.hpp"

#include "core/timefmt.hpp"
#include "documents/local_storage.hpp"
#include "documents/s3_storage.hpp"

namespace tarnwell::documents {

namespace {

std::string text_of(const nlohmann::json& block, const char* key) {
  auto found = block.find(key);
  // A key that is missing, or that does not hold a string, reads as "", so a damaged block loads
  // as an empty field instead of throwing.
  return found != block.end() && found->is_string() ? found->get<std::string>() : "";
}

TencentCosSettings tencent_from(const nlohmann::json& b) {
  return {text_of(b, "secretId"), text_of(b, "secretKey"),  text_of(b, "bucket"),
          text_of(b, "region"),   text_of(b, "pathPrefix"), text_of(b, "customDomain")};
}

AliyunOssSettings aliyun_from(const nlohmann::json& b) {
  return {text_of(b, "accessKeyId"), text_of(b, "accessKeySecret"), text_of(b, "bucket"),      text_of(b, "region"),
          text_of(b, "endpoint"),    text_of(b, "pathPrefix"),      text_of(b, "customDomain")};
}

}  // namespace

StorageSettings StorageStore::load(Connection& db, std::int64_t user_id) const {
  StorageSettings settings;
  auto row = db.query("SELECT provider, tencent_cos_sealed, aliyun_oss_sealed FROM storage_settings WHERE user_id = ?",
                      user_id);
  // With no row, the defaults are returned: provider "none" and empty blocks.
  if (!row.step()) return settings;
  settings.provider = row.text("provider");
  // A block that no longer opens (another server key) reads as empty rather than failing the user.
  auto open_block = [&](const char* column) {
    auto plain = secrets_.open(row.text(column));
    // The JSON is parsed without exceptions. Text that does not parse, or that parses to something
    // other than an object, gives an empty object.
    auto parsed = plain ? nlohmann::json::parse(*plain, nullptr, false) : nlohmann::json();
    return parsed.is_object() ? parsed : nlohmann::json::object();
  };
  settings.tencent_cos = tencent_from(open_block("tencent_cos_sealed"));
  settings.aliyun_oss = aliyun_from(open_block("aliyun_oss_sealed"));
  return settings;
}

std::optional<std::string> StorageStore::updated_at(Connection& db, std::int64_t user_id) const {
  auto row = db.query("SELECT updated_at FROM storage_settings WHERE user_id = ?", user_id);
  return row.step() ? std::optional(row.text("updated_at")) : std::nullopt;
}

void StorageStore::save(Connection& db, std::int64_t user_id, const StorageSettings& settings) const {
  db.execute(
      "INSERT INTO storage_settings (user_id, provider, tencent_cos_sealed, aliyun_oss_sealed, updated_at) "
      "VALUES (?, ?, ?, ?, ?) ON CONFLICT (user_id) DO UPDATE SET provider = excluded.provider, "
      "tencent_cos_sealed = excluded.tencent_cos_sealed, aliyun_oss_sealed = excluded.aliyun_oss_sealed, "
      "updated_at = excluded.updated_at",
      user_id, settings.provider, secrets_.seal(to_json(settings.tencent_cos).dump()),
      secrets_.seal(to_json(settings.aliyun_oss).dump()), iso_now());
}

UploadTarget StorageStore::upload_target(Connection& db, std::int64_t user_id) const {
  StorageSettings settings = load(db, user_id);
  if (auto location = bucket_location(settings, settings.provider, std::nullopt)) {
    bool tencent = settings.provider == kProviderTencentCos;
    std::string host = location->endpoint.substr(std::string_view("https://").size());
    return {{user_id, settings.provider, location->bucket, location->region, host, ""},
            tencent ? settings.tencent_cos.custom_domain : settings.aliyun_oss.custom_domain,
            tencent ? settings.tencent_cos.path_prefix : settings.aliyun_oss.path_prefix};
  }
  // Local uploads record no bucket, region or endpoint. The path is left empty here for the caller
  // to fill in.
  return {{user_id, std::string(kProviderLocal), "", "", "", ""}, "", ""};
}

std::unique_ptr<StorageBackend> StorageStore::backend(Connection& db, const ObjectPlace& place) const {
  if (place.provider == kProviderLocal) return std::make_unique<LocalStorage>(objects_dir());
  // The object stays where it was stored; only the credentials come from the uploader's settings.
  StorageSettings settings = load(db, place.uploader_id);
  if (place.provider == kProviderTencentCos) {
    settings.tencent_cos.bucket = place.bucket;
    settings.tencent_cos.region = place.region;
  } else {
    settings.aliyun_oss.bucket = place.bucket;
    settings.aliyun_oss.region = place.region;
    settings.aliyun_oss.endpoint = place.endpoint;
  }
  // The configured s3_endpoint, when set, takes the place of the provider host for every object.
  auto location = bucket_location(settings, place.provider, config_.s3_endpoint);
  if (!location) throw StorageError("no usable credentials for a " + place.provider + " object");
  return std::make_unique<S3Storage>(*location);
}

}  // namespace tarnwell::documents
