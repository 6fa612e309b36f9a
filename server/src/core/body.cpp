/*
 * Reads and validates JSON request bodies, turning each problem into an ApiError, mostly 400, with
 * a Chinese message. JsonBody::parse checks size, nesting depth, syntax, shape and keys in that
 * order, and the typed getters then read one field each. Getters for updatable fields return a
 * Patch: its default means the key was absent, and {true, nullopt} means the client sent null to
 * clear the field, so callers can tell "leave alone" from "clear".
 */
#include "core/body.hpp"

#include <algorithm>
#include <cmath>

#include "core/api_error.hpp"
#include "core/timefmt.hpp"

namespace tarnwell {

namespace {

[[noreturn]] void wrong_type(const std::string& label) { bad_request(label + "的类型不正确"); }

// No request needs more than a few levels; deeper input only costs memory to build and free.
constexpr int kMaxJsonDepth = 64;

// Counts brackets outside strings only, and skips escaped quotes, so "[[" inside a string value is
// not counted. It stops at the first level past 64 and does not check that the text is valid JSON.
bool nested_too_deep(std::string_view body) {
  int depth = 0;
  bool in_string = false, escaped = false;
  for (char c : body) {
    if (in_string) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > kMaxJsonDepth) return true;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return false;
}

}  // namespace

void reject_unknown_keys(const nlohmann::json& object, std::initializer_list<std::string_view> allowed_keys) {
  for (const auto& item : object.items()) {
    if (std::find(allowed_keys.begin(), allowed_keys.end(), item.key()) == allowed_keys.end()) {
      bad_request("不支持的字段：" + item.key());
    }
  }
}

bool is_one_of(std::string_view value, std::span<const std::string_view> options) {
  return std::find(options.begin(), options.end(), value) != options.end();
}

std::size_t utf8_length(std::string_view text) {
  std::size_t count = 0;
  for (unsigned char c : text)
    if ((c & 0xC0) != 0x80) ++count;
  return count;
}

std::string trimmed(std::string_view text) {
  constexpr std::string_view spaces = " \t\r\n\f\v";
  auto first = text.find_first_not_of(spaces);
  if (first == std::string_view::npos) return {};
  auto last = text.find_last_not_of(spaces);
  return std::string(text.substr(first, last - first + 1));
}

JsonBody JsonBody::parse(std::string_view body, std::initializer_list<std::string_view> allowed_keys) {
  // The size and depth checks run before parsing, so an oversized or deeply nested body is refused
  // without building a tree.
  if (body.size() > kMaxJsonBody) throw ApiError(413, "请求体过大");
  if (nested_too_deep(body)) bad_request("请求体嵌套层级过深");
  // With exceptions off, bad syntax yields a discarded value instead of throwing.
  nlohmann::json parsed = nlohmann::json::parse(body, nullptr, false);
  if (parsed.is_discarded()) bad_request("请求体不是有效的 JSON");
  if (!parsed.is_object()) bad_request("请求体必须是 JSON 对象");
  reject_unknown_keys(parsed, allowed_keys);
  return JsonBody(std::move(parsed));
}

JsonBody JsonBody::parse_optional(std::string_view body, std::initializer_list<std::string_view> allowed_keys) {
  // A blank body reads as an empty object; a body that is not blank must pass every check in
  // parse.
  if (trimmed(body).empty()) return JsonBody(nlohmann::json::object());
  return parse(body, allowed_keys);
}

std::optional<std::string> JsonBody::text(const std::string& key, const TextRule& rule) const {
  auto it = object_.find(key);
  if (it == object_.end()) return std::nullopt;
  std::string value;
  if (it->is_string()) {
    value = rule.trim ? trimmed(it->get_ref<const std::string&>()) : it->get<std::string>();
  } else if (!it->is_null()) {
    wrong_type(rule.label);
  }
  std::size_t length = utf8_length(value);
  if (length == 0 && rule.min > 0) bad_request(rule.label + "不能为空");
  // Lengths are counted in characters. With min 2 and max 50, "A" gets the range message; with min
  // 0, the message names only the maximum.
  if (length < rule.min || length > rule.max) {
    if (rule.min > 0) {
      bad_request(rule.label + "长度在 " + std::to_string(rule.min) + " 到 " + std::to_string(rule.max) + " 个字符");
    }
    bad_request(rule.label + "不能超过 " + std::to_string(rule.max) + " 个字符");
  }
  return value;
}

std::string JsonBody::required_text(const std::string& key, const TextRule& rule) const {
  auto value = text(key, rule);
  // Refuses an empty value even when rule.min is 0, and refuses an absent key too.
  if (!value || value->empty()) bad_request(rule.label + "不能为空");
  return *value;
}

std::optional<std::string> JsonBody::choice(const std::string& key, const std::string& label,
                                            std::span<const std::string_view> allowed) const {
  auto it = object_.find(key);
  if (it == object_.end()) return std::nullopt;
  // Unlike text, a null here is a type error, not an absent value.
  if (!it->is_string()) wrong_type(label);
  const auto& value = it->get_ref<const std::string&>();
  if (!is_one_of(value, allowed)) bad_request(label + "的取值无效");
  return value;
}

Patch<std::string> JsonBody::instant(const std::string& key, const std::string& label) const {
  auto it = object_.find(key);
  if (it == object_.end()) return {};
  if (it->is_null()) return {true, std::nullopt};
  if (!it->is_string()) wrong_type(label);
  auto value = normalize_iso_instant(it->get_ref<const std::string&>());
  if (!value) bad_request(label + "格式不正确");
  return {true, value};
}

Patch<std::string> JsonBody::calendar_day(const std::string& key, const std::string& label) const {
  auto it = object_.find(key);
  if (it == object_.end()) return {};
  // An empty string clears the day, just as null does.
  if (it->is_null() || (it->is_string() && it->get_ref<const std::string&>().empty())) return {true, std::nullopt};
  if (!it->is_string()) wrong_type(label);
  auto value = normalize_calendar_day(it->get_ref<const std::string&>());
  if (!value) bad_request(label + "格式不正确，应为 YYYY-MM-DD");
  return {true, value};
}

Patch<std::int64_t> JsonBody::cents(const std::string& key, const std::string& label) const {
  constexpr double kMaxYuan = 1e12;
  auto it = object_.find(key);
  if (it == object_.end()) return {};
  if (it->is_null()) return {true, std::nullopt};
  if (!it->is_number()) wrong_type(label);
  double yuan = it->get<double>();
  if (!std::isfinite(yuan) || yuan < 0 || yuan > kMaxYuan) bad_request(label + "必须是 0 到 1000000000000 之间的数字");
  double scaled = yuan * 100.0;
  double rounded = std::round(scaled);
  // Allows for binary rounding: 12.34 becomes 1234 although 12.34 * 100 is not exact, while 12.345
  // scales to about 1234.5, half a cent off, and is refused.
  if (std::fabs(scaled - rounded) > 1e-6 * std::max(1.0, std::fabs(scaled))) bad_request(label + "最多保留两位小数");
  return {true, static_cast<std::int64_t>(rounded)};
}

Patch<std::string> JsonBody::identifier(const std::string& key, const std::string& label) const {
  auto it = object_.find(key);
  if (it == object_.end()) return {};
  if (it->is_null()) return {true, std::nullopt};
  // A non-negative integer is accepted as its decimal text; a negative one falls through and fails
  // as a wrong type.
  if (it->is_number_unsigned()) return {true, std::to_string(it->get<std::uint64_t>())};
  if (!it->is_string()) wrong_type(label);
  std::string value = trimmed(it->get_ref<const std::string&>());
  if (value.empty()) return {true, std::nullopt};
  // The 254 limit counts bytes, not characters.
  if (value.size() > 254) bad_request(label + "格式不正确");
  return {true, value};
}

const nlohmann::json* JsonBody::array(const std::string& key, const std::string& label) const {
  auto it = object_.find(key);
  if (it == object_.end()) bad_request(label + "不能为空");
  if (!it->is_array()) wrong_type(label);
  // The pointer refers into this body's object and is valid only while the JsonBody lives.
  return &*it;
}

std::optional<bool> JsonBody::flag(const std::string& key, const std::string& label) const {
  auto it = object_.find(key);
  if (it == object_.end()) return std::nullopt;
  // null is a type error here as well.
  if (!it->is_boolean()) wrong_type(label);
  return it->get<bool>();
}

}  // namespace tarnwell
