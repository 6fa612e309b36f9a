// GET/PUT /auth/me/storage and GET /auth/me/storage/usage.
#include <array>

#include "documents/document_routes.hpp"

namespace tarnwell::documents {

namespace {

// The providers a client may choose from. "local" is not among them, so it is never stored as a
// user's own choice.
constexpr std::array<std::string_view, 3> kProviders = {kProviderNone, kProviderTencentCos, kProviderAliyunOss};
const TextRule kSettingRule{"存储配置", 0, 255, false};

json settings_answer(const StorageSettings& stored, const std::optional<std::string>& updated_at) {
  StorageSettings shown = masked(stored);
  bool tencent = is_complete(stored.tencent_cos);
  bool aliyun = is_complete(stored.aliyun_oss);
  // A provider counts as configured only when it is the selected one and its block is complete.
  // configuredProviders reports each block's completeness on its own, whichever provider is
  // selected.
  bool configured =
      (stored.provider == kProviderTencentCos && tencent) || (stored.provider == kProviderAliyunOss && aliyun);
  // The blocks are built from the masked copy, while completeness is judged on the stored secrets.
  return {{"provider", stored.provider},
          {"configured", configured},
          {"configuredProviders", {{"tencentCos", tencent}, {"aliyunOss", aliyun}}},
          {"tencentCos", to_json(shown.tencent_cos)},
          {"aliyunOss", to_json(shown.aliyun_oss)},
          {"updatedAt", nullable(updated_at)}};
}

// One provider block: only its own keys, each text at most 255 characters, kept as sent.
json block_of(const json& body, const char* key, std::initializer_list<std::string_view> keys) {
  // A block that is missing or null becomes an empty object, so each of its fields reads as "".
  // Any other value that is not an object gets a 400.
  json block = body.contains(key) && !body[key].is_null() ? body[key] : json::object();
  if (!block.is_object()) bad_request(std::string("存储配置格式不正确：") + key);
  // The block is serialized and parsed again as a JsonBody, so the allowed-key check and the text
  // rules that apply to top-level bodies also apply to the nested fields.
  JsonBody checked = JsonBody::parse(block.dump(), keys);
  json out = json::object();
  for (std::string_view k : keys) out[std::string(k)] = checked.text(std::string(k), kSettingRule).value_or("");
  return out;
}

StorageSettings incoming_settings(RequestContext& ctx) {
  // The body is read twice: json_body checks the top-level keys and the provider choice, and the
  // raw parse gives block_of the nested objects.
  JsonBody body = ctx.json_body({"provider", "tencentCos", "aliyunOss"});
  json raw = json::parse(ctx.body());
  StorageSettings settings;
  // Leaving out provider selects "none".
  settings.provider = body.choice("provider", "存储服务商", kProviders).value_or(std::string(kProviderNone));
  json tencent =
      block_of(raw, "tencentCos", {"secretId", "secretKey", "bucket", "region", "pathPrefix", "customDomain"});
  json aliyun =
      block_of(raw, "aliyunOss",
               {"accessKeyId", "accessKeySecret", "bucket", "region", "endpoint", "pathPrefix", "customDomain"});
  settings.tencent_cos = {tencent["secretId"], tencent["secretKey"],  tencent["bucket"],
                          tencent["region"],   tencent["pathPrefix"], tencent["customDomain"]};
  settings.aliyun_oss = {aliyun["accessKeyId"], aliyun["accessKeySecret"], aliyun["bucket"],      aliyun["region"],
                         aliyun["endpoint"],    aliyun["pathPrefix"],      aliyun["customDomain"]};
  return settings;
}

void require_usable(const StorageSettings& settings) {
  // The completeness checks come before the format check, so a missing field gets its own message
  // naming the required values.
  if (settings.provider == kProviderTencentCos && !is_complete(settings.tencent_cos)) {
    bad_request("请完整填写腾讯云 COS 的 SecretId、SecretKey、存储桶和地域");
  }
  if (settings.provider == kProviderAliyunOss && !is_complete(settings.aliyun_oss)) {
    bad_request("请完整填写阿里云 OSS 的 AccessKeyId、AccessKeySecret、存储桶、地域和 Endpoint");
  }
  // "none" needs no bucket. For the other providers, bucket_location without an override applies
  // the same name rules that uploads will use.
  if (settings.provider != kProviderNone && !bucket_location(settings, settings.provider, std::nullopt)) {
    bad_request("存储桶、地域或 Endpoint 格式不正确");
  }
}

json usage_of(Connection& db, std::int64_t user_id) {
  auto totals = db.query(
      "SELECT COUNT(*) AS documents, COALESCE(SUM(file_size), 0) AS size, "
      "COALESCE(SUM(project_id IS NULL), 0) AS personal_documents, "
      "COALESCE(SUM(CASE WHEN project_id IS NULL THEN file_size ELSE 0 END), 0) AS personal_size "
      "FROM documents WHERE uploader_id = ?",
      user_id);
  // An aggregate with no GROUP BY always returns exactly one row, so this step is not checked.
  totals.step();
  std::int64_t documents = totals.integer("documents"), size = totals.integer("size");
  std::int64_t personal_documents = totals.integer("personal_documents");
  std::int64_t personal_size = totals.integer("personal_size");
  json providers = json::array();
  auto rows = db.query(
      "SELECT storage_provider, COUNT(*) AS documents, SUM(file_size) AS size FROM documents "
      "WHERE uploader_id = ? GROUP BY storage_provider ORDER BY storage_provider",
      user_id);
  while (rows.step()) {
    providers.push_back({{"provider", rows.text("storage_provider")},
                         {"documentCount", rows.integer("documents")},
                         {"totalSize", rows.integer("size")}});
  }
  // The project figures are the totals minus the personal ones. For example, 10 documents of which
  // 4 are personal gives 6 project documents.
  return {{"totalDocuments", documents},
          {"totalSize", size},
          {"personalDocuments", personal_documents},
          {"personalSize", personal_size},
          {"projectDocuments", documents - personal_documents},
          {"projectSize", size - personal_size},
          {"providers", std::move(providers)}};
}

}  // namespace

void register_storage_routes(Api& api, std::shared_ptr<const StorageStore> store) {
  api.get("/auth/me/storage", [store](RequestContext& ctx) {
    return Reply{settings_answer(store->load(ctx.db(), ctx.user_id()), store->updated_at(ctx.db(), ctx.user_id()))};
  });
  api.put("/auth/me/storage", [store](RequestContext& ctx) {
    // The stored settings are loaded, merged and saved inside one transaction, so the masked
    // secrets are restored from the same row that the new settings overwrite.
    Transaction tx(ctx.db());
    StorageSettings settings = keeping_masked_secrets(incoming_settings(ctx), store->load(ctx.db(), ctx.user_id()));
    require_usable(settings);
    store->save(ctx.db(), ctx.user_id(), settings);
    tx.commit();
    // The answer is built from the merged settings and masked again, so returned secrets look the
    // same as they do in GET.
    return Reply{settings_answer(settings, store->updated_at(ctx.db(), ctx.user_id())), "个人存储配置已更新"};
  });
  api.get("/auth/me/storage/usage", [](RequestContext& ctx) { return Reply{usage_of(ctx.db(), ctx.user_id())}; });
}

}  // namespace tarnwell::documents
