// A user's assistant setting: mode, Dify address, key, time-out and user prefix; its update and answer rules.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json_fwd.hpp>

namespace tarnwell::assistant {

struct DifySettings {
  std::string provider = "none";  // "none" or "dify"
  std::string api_base_url;
  std::optional<std::string> api_key;  // in clear in memory only; stored sealed
  long api_timeout = 30000;
  std::string user_prefix = "pm-user";
};

inline constexpr long kMinApiTimeout = 1000;
inline constexpr long kMaxApiTimeout = 120000;

// The settings after a PUT body (camelCase, as the interface sends it), or the Chinese text of the
// first field that is wrong. An empty key keeps the stored one; `clearApiKey` with an empty key removes it.
std::variant<DifySettings, std::string> apply_settings_update(const DifySettings& current, const nlohmann::json& body);

// Dify is used when chosen, with an http(s) address and a key.
bool dify_configured(const DifySettings& settings);

// First and last four characters around "****"; a key of eight characters or fewer shows nothing.
std::string mask_api_key(std::string_view key);

// The answer of GET and PUT /auth/me/assistant-config: never the key, only `apiKeyMasked`.
nlohmann::json settings_json(const DifySettings& settings, const std::optional<std::string>& updated_at);

}  // namespace tarnwell::assistant
