/*
 * Reads and writes one assistant_settings row per user. load_settings returns default settings
 * with no updated_at when the row is absent, and otherwise opens the sealed key with the server's
 * SecretBox; save_settings seals the key before writing and upserts the whole row, so each save
 * replaces every column for that user.
 */
#include "assistant/settings_store.hpp"

#include <cstdio>

#include "core/timefmt.hpp"

namespace tarnwell::assistant {

StoredSettings load_settings(Connection& db, const crypto::SecretBox& secrets, std::int64_t user_id) {
  StoredSettings stored;
  auto row = db.query(
      "SELECT provider, api_base_url, api_key_sealed, api_timeout, user_prefix, updated_at "
      "FROM assistant_settings WHERE user_id = ?",
      user_id);
  // No saved row: the caller gets default DifySettings and an unset updated_at.
  if (!row.step()) return stored;
  DifySettings& settings = stored.settings;
  settings.provider = row.text("provider");
  settings.api_base_url = row.text("api_base_url");
  settings.api_timeout = static_cast<long>(row.integer("api_timeout"));
  settings.user_prefix = row.text("user_prefix");
  stored.updated_at = row.text("updated_at");
  if (auto sealed = row.optional_text("api_key_sealed")) {
    // A key that fails to open leaves api_key unset and is only logged, so the rest of the saved
    // settings still load.
    settings.api_key = secrets.open(*sealed);
    if (!settings.api_key) std::fprintf(stderr, "assistant: the stored Dify key of a user no longer opens\n");
  }
  return stored;
}

std::string save_settings(Connection& db, const crypto::SecretBox& secrets, std::int64_t user_id,
                          const DifySettings& settings) {
  std::string now = iso_now();
  std::optional<std::string> sealed;
  // Without a key, NULL goes into api_key_sealed, which also clears an earlier key on update.
  if (settings.api_key) sealed = secrets.seal(*settings.api_key);
  db.execute(
      "INSERT INTO assistant_settings (user_id, provider, api_base_url, api_key_sealed, api_timeout, user_prefix, "
      "updated_at) VALUES (?, ?, ?, ?, ?, ?, ?) "
      "ON CONFLICT(user_id) DO UPDATE SET provider = excluded.provider, api_base_url = excluded.api_base_url, "
      "api_key_sealed = excluded.api_key_sealed, api_timeout = excluded.api_timeout, "
      "user_prefix = excluded.user_prefix, updated_at = excluded.updated_at",
      user_id, settings.provider, settings.api_base_url, sealed, static_cast<std::int64_t>(settings.api_timeout),
      settings.user_prefix, now);
  // Returns the exact timestamp written, so the caller can report it without reading the row back.
  return now;
}

}  // namespace tarnwell::assistant
