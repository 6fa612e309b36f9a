// The assistant setting's update rules: key keep/replace/clear, validation, masking, and an answer without the key.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <variant>
#include <vector>

#include "assistant/dify_settings.hpp"

namespace tarnwell::assistant {
namespace {

using nlohmann::json;

// Tests apply_settings_update, which merges a request body into stored DifySettings and returns
// either the new settings or a Chinese error string. It also tests settings_json, which answers
// the setting with the key masked. Every case starts from kStored, whose distinct key lets the
// tests tell a kept key from a replaced or cleared one. body() builds a dify-mode request with a
// given key, a 20000 ms time-out and the prefix "team", and adds clearApiKey only when asked.
const DifySettings kStored{"dify", "https://api.dify.ai", "app-1234567890abcd", 30000, "pm-user"};

json body(const std::string& key, bool clear = false) {
  json value = {
      {"provider", "dify"},
      {"dify",
       {{"apiBaseUrl", "https://api.dify.ai"}, {"apiKey", key}, {"apiTimeout", 20000}, {"userPrefix", "team"}}}};
  if (clear) value["clearApiKey"] = true;
  return value;
}

TEST(AssistantSettings, KeyIsKeptReplacedOrCleared) {
  struct Case {
    std::string name;
    json body;
    std::optional<std::string> key;
  };
  // An empty or whitespace-only key keeps the stored one. A real key is trimmed and replaces it.
  // clearApiKey removes the key only when no new key comes with it.
  const std::vector<Case> cases{
      {"empty key keeps", body(""), "app-1234567890abcd"},
      {"blank key keeps", body("   "), "app-1234567890abcd"},
      {"new key replaces, trimmed", body("  app-new-key-0000  "), "app-new-key-0000"},
      {"clear with empty key removes", body("", true), std::nullopt},
      {"clear with a new key replaces", body("app-new-key-0000", true), "app-new-key-0000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto result = apply_settings_update(kStored, c.body);
    // On failure the variant holds the error text, which is streamed out as the assertion message.
    ASSERT_TRUE(std::holds_alternative<DifySettings>(result)) << std::get<std::string>(result);
    const auto& next = std::get<DifySettings>(result);
    EXPECT_EQ(next.api_key, c.key);
    // The time-out and prefix come from the body in every case, whatever happens to the key.
    EXPECT_EQ(next.api_timeout, 20000);
    EXPECT_EQ(next.user_prefix, "team");
  }
}

TEST(AssistantSettings, ModeNoneKeepsTheDifyValues) {
  // Mode none with blank Dify fields. The blank URL is not refused, the stored key survives, and
  // the result still doesn't count as configured.
  json none = {{"provider", "none"}, {"dify", {{"apiBaseUrl", ""}, {"apiKey", ""}, {"apiTimeout", 30000}}}};
  auto next = std::get<DifySettings>(apply_settings_update(kStored, none));
  EXPECT_EQ(next.provider, "none");
  EXPECT_EQ(next.api_key, kStored.api_key);
  EXPECT_FALSE(dify_configured(next));
}

TEST(AssistantSettings, RefusesWrongFieldsWithChineseText) {
  struct Case {
    json body;
    std::string error;
  };
  // Each wrong field gets its own message: a non-object body, an unknown provider, a non-HTTP
  // scheme, a key shaped like an address (upper-case HTTPS included), a time-out of 999, which is
  // below the 1000 minimum, a non-number time-out and a non-string key.
  const std::vector<Case> cases{
      {json::array(), "请求内容格式不正确"},
      {{{"provider", "openai"}}, "启用模式只能是 none 或 dify"},
      {{{"provider", "dify"}, {"dify", {{"apiBaseUrl", "ftp://x"}}}}, "Dify API 地址必须以 http:// 或 https:// 开头"},
      {{{"provider", "dify"}, {"dify", {{"apiKey", "HTTPS://api.dify.ai/v1"}}}},
       "Dify API Key 看起来像地址，请填写应用 API Key"},
      {{{"provider", "dify"}, {"dify", {{"apiTimeout", 999}}}}, "超时时间必须在 1000 到 120000 毫秒之间"},
      {{{"provider", "dify"}, {"dify", {{"apiTimeout", "fast"}}}}, "超时时间必须是数字"},
      {{{"provider", "dify"}, {"dify", {{"apiKey", 5}}}}, "Dify API Key 格式不正确"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body.dump());
    auto result = apply_settings_update(kStored, c.body);
    ASSERT_TRUE(std::holds_alternative<std::string>(result));
    EXPECT_EQ(std::get<std::string>(result), c.error);
  }
}

TEST(AssistantSettings, AnswerShowsOnlyTheMaskedKey) {
  // The mask keeps the first four and the last four characters around ****. The five-character key
  // "short" becomes **** alone.
  EXPECT_EQ(mask_api_key("app-1234567890abcd"), "app-****abcd");
  EXPECT_EQ(mask_api_key("short"), "****");
  auto answer = settings_json(kStored, "2026-12-14T02:00:00.000Z");
  EXPECT_EQ(answer["apiKeyMasked"], "app-****abcd");
  // The key field itself is blanked, and the dump check shows the middle of the key appears
  // nowhere in the answer.
  EXPECT_EQ(answer["dify"]["apiKey"], "");
  EXPECT_TRUE(answer["configured"].get<bool>());
  EXPECT_TRUE(answer["hasApiKey"].get<bool>());
  EXPECT_EQ(answer.dump().find("1234567890"), std::string::npos);
  // Default settings with no timestamp give no key, an empty mask and a null updatedAt.
  auto empty = settings_json(DifySettings{}, std::nullopt);
  EXPECT_FALSE(empty["hasApiKey"].get<bool>());
  EXPECT_EQ(empty["apiKeyMasked"], "");
  EXPECT_TRUE(empty["updatedAt"].is_null());
}

}  // namespace
}  // namespace tarnwell::assistant
