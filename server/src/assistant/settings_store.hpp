// Each user's assistant setting in the store; the Dify key is sealed under the server key at rest.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "assistant/dify_settings.hpp"
#include "core/crypto.hpp"
#include "core/db.hpp"

namespace tarnwell::assistant {

struct StoredSettings {
  DifySettings settings;
  std::optional<std::string> updated_at;
};

// Defaults when the user never saved one; a key that no longer opens counts as none.
StoredSettings load_settings(Connection& db, const crypto::SecretBox& secrets, std::int64_t user_id);
std::string save_settings(Connection& db, const crypto::SecretBox& secrets, std::int64_t user_id,
                          const DifySettings& settings);

}  // namespace tarnwell::assistant
