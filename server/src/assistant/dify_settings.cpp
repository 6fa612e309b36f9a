/*
 * Validates a settings update body against the current Dify settings, decides whether Dify counts
 * as configured, and builds the settings answer. apply_settings_update copies the current settings
 * and overrides each field the body carries. It then runs check_dify on the merged result, and the
 * first wrong field yields a Chinese message instead of settings. settings_json relies on
 * dify_configured and mask_api_key, so the answer holds only a masked key and an always-empty
 * apiKey.
 */
#include "assistant/dify_settings.hpp"

#include <nlohmann/json.hpp>

#include "assistant/text_scan.hpp"

namespace tarnwell::assistant {

namespace {

using nlohmann::json;

// The address and prefix limits are counted in UTF-8 characters; the key limit is compared with
// the trimmed key's byte size.
constexpr std::size_t kMaxAddressChars = 500;
constexpr std::size_t kMaxKeyChars = 512;
constexpr std::size_t kMaxPrefixChars = 64;

bool is_http_address(std::string_view text) {
  auto lower = [](std::string_view s, std::string_view prefix) {
    if (s.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
      if (std::tolower(static_cast<unsigned char>(s[i])) != prefix[i]) return false;
    }
    return true;
  };
  return lower(text, "http://") || lower(text, "https://");
}

// A text member, absent meaning `fallback`; nothing when present with another type.
std::optional<std::string> text_or(const json& object, const char* key, const std::string& fallback) {
  // A null member counts as absent, so sending null keeps the fallback rather than failing.
  auto found = object.find(key);
  if (found == object.end() || found->is_null()) return fallback;
  if (!found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

// Formats only: an incomplete Dify setting may be saved and is then reported as not configured.
std::optional<std::string> check_dify(const DifySettings& next) {
  // The scheme test uses the trimmed address while the length uses the untrimmed one; an empty
  // address passes, so Dify can be saved incomplete.
  std::string_view address = trim_spaces(next.api_base_url);
  if (utf8_char_count(next.api_base_url) > kMaxAddressChars) return "Dify API 地址过长";
  if (!address.empty() && !is_http_address(address)) return "Dify API 地址必须以 http:// 或 https:// 开头";
  // Runs on the merged settings, so a kept timeout is checked again even when the body has no
  // apiTimeout.
  if (next.api_timeout < kMinApiTimeout || next.api_timeout > kMaxApiTimeout) {
    return "超时时间必须在 1000 到 120000 毫秒之间";
  }
  if (utf8_char_count(next.user_prefix) > kMaxPrefixChars) return "用户前缀不能超过 64 个字符";
  return std::nullopt;
}

}  // namespace

std::variant<DifySettings, std::string> apply_settings_update(const DifySettings& current, const json& body) {
  if (!body.is_object()) return std::string("请求内容格式不正确");
  // A missing or null provider keeps the current mode; a non-string or any other word is rejected.
  auto provider = text_or(body, "provider", current.provider);
  if (!provider || (*provider != "none" && *provider != "dify")) return std::string("启用模式只能是 none 或 dify");
  // value returns the member as it stands when present, so a non-object dify is caught on the next
  // line.
  const json dify = body.value("dify", json::object());
  if (!dify.is_object()) return std::string("dify 配置格式不正确");
  DifySettings next = current;
  next.provider = *provider;
  auto address = text_or(dify, "apiBaseUrl", current.api_base_url);
  // The key falls back to empty, not to the stored key, so an absent key reaches the keep-or-clear
  // branch below.
  auto key = text_or(dify, "apiKey", "");
  auto prefix = text_or(dify, "userPrefix", current.user_prefix);
  if (!address) return std::string("Dify API 地址格式不正确");
  if (!key) return std::string("Dify API Key 格式不正确");
  if (!prefix) return std::string("用户前缀格式不正确");
  next.api_base_url = *address;
  // A blank prefix resets to the default: "  " becomes "pm-user", while " team " becomes "team".
  next.user_prefix = std::string(trim_spaces(*prefix)).empty() ? "pm-user" : std::string(trim_spaces(*prefix));
  if (auto timeout = dify.find("apiTimeout"); timeout != dify.end() && !timeout->is_null()) {
    if (!timeout->is_number()) return std::string("超时时间必须是数字");
    // Fractions are truncated, e.g. 1500.9 becomes 1500; the range is enforced later by
    // check_dify.
    next.api_timeout = static_cast<long>(timeout->get<double>());
  }
  std::string trimmed_key(trim_spaces(*key));
  // A non-empty trimmed key replaces the stored one; an empty key keeps it unless clearApiKey is
  // true.
  if (!trimmed_key.empty()) {
    if (is_http_address(trimmed_key)) return std::string("Dify API Key 看起来像地址，请填写应用 API Key");
    if (trimmed_key.size() > kMaxKeyChars) return std::string("Dify API Key 过长");
    next.api_key = trimmed_key;
  } else if (body.value("clearApiKey", false) == true) {
    next.api_key.reset();
  }
  if (auto error = check_dify(next)) return *error;
  return next;
}

bool dify_configured(const DifySettings& settings) {
  return settings.provider == "dify" && settings.api_key && is_http_address(trim_spaces(settings.api_base_url));
}

std::string mask_api_key(std::string_view key) {
  // Lengths are bytes: "abcd1234wxyz" gives "abcd****wxyz", and a key of eight bytes or fewer
  // gives just "****".
  if (key.size() <= 8) return "****";
  return std::string(key.substr(0, 4)) + "****" + std::string(key.substr(key.size() - 4));
}

json settings_json(const DifySettings& settings, const std::optional<std::string>& updated_at) {
  // dify.apiKey is always empty; apiKeyMasked is empty when no key is stored, and updatedAt is
  // null when none is given.
  return {{"provider", settings.provider},
          {"configured", dify_configured(settings)},
          {"hasApiKey", settings.api_key.has_value()},
          {"apiKeyMasked", settings.api_key ? mask_api_key(*settings.api_key) : ""},
          {"dify",
           {{"apiBaseUrl", settings.api_base_url},
            {"apiKey", ""},
            {"apiTimeout", settings.api_timeout},
            {"userPrefix", settings.user_prefix}}},
          {"updatedAt", updated_at ? json(*updated_at) : json(nullptr)}};
}

}  // namespace tarnwell::assistant
