// Checked reading of JSON request bodies.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwell {

// Bodies larger than this are refused before parsing; uploads have their own limit.
inline constexpr std::size_t kMaxJsonBody = 1024 * 1024;

// A key that may be absent, sent as null (clear it), or sent with a value.
template <class T>
struct Patch {
  bool present = false;
  std::optional<T> value;
};

struct TextRule {
  std::string label;    // Chinese field name used in messages
  std::size_t min = 0;  // in characters, after trimming
  std::size_t max = 255;
  bool trim = true;
};

// A JSON object body, checked key by key; every failure is a 400 naming the field.
class JsonBody {
 public:
  // Refuses bodies that are too large, malformed, not an object, or carry a key not listed.
  static JsonBody parse(std::string_view body, std::initializer_list<std::string_view> allowed_keys);
  static JsonBody parse_optional(std::string_view body, std::initializer_list<std::string_view> allowed_keys);

  bool has(const std::string& key) const { return object_.contains(key); }

  // Absent → nothing; null → empty text when the rule allows it; otherwise the checked text.
  std::optional<std::string> text(const std::string& key, const TextRule& rule) const;
  std::string required_text(const std::string& key, const TextRule& rule) const;
  // One of a fixed set of values; absent → nothing.
  std::optional<std::string> choice(const std::string& key, const std::string& label,
                                    std::span<const std::string_view> allowed) const;
  // ISO 8601 instant, normalised to UTC text.
  Patch<std::string> instant(const std::string& key, const std::string& label) const;
  // Calendar day "YYYY-MM-DD".
  Patch<std::string> calendar_day(const std::string& key, const std::string& label) const;
  // Money in yuan with at most two decimals, returned in cents.
  Patch<std::int64_t> cents(const std::string& key, const std::string& label) const;
  // An identifier sent as text or number; the raw text, not yet checked against records.
  Patch<std::string> identifier(const std::string& key, const std::string& label) const;
  const nlohmann::json* array(const std::string& key, const std::string& label) const;
  // A true/false value; absent → nothing.
  std::optional<bool> flag(const std::string& key, const std::string& label) const;

 private:
  explicit JsonBody(nlohmann::json object) : object_(std::move(object)) {}
  nlohmann::json object_;
};

// Refuses an object that carries a key not listed, naming the key.
void reject_unknown_keys(const nlohmann::json& object, std::initializer_list<std::string_view> allowed_keys);
bool is_one_of(std::string_view value, std::span<const std::string_view> options);

std::size_t utf8_length(std::string_view text);
std::string trimmed(std::string_view text);

}  // namespace tarnwell
