// JSON text written straight into a buffer, byte for byte as the envelope's json::dump writes it.
#pragma once
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace tarnwell {

// Appends `value` as a JSON string: UTF-8 kept, quotes, backslashes and control characters
// escaped, invalid UTF-8 replaced as json::dump does.
void append_json_string(std::string& out, std::string_view value);

// Appends any JSON value as the envelope writes it (invalid UTF-8 replaced).
void append_json(std::string& out, const nlohmann::json& value);

// Writes one JSON object's members in the order given; keys must come in byte order to match an
// object built with nlohmann::json (whose objects sort their keys).
class JsonObjectText {
 public:
  explicit JsonObjectText(std::string& out) : out_(out) { out_ += '{'; }
  void text(std::string_view key, std::string_view value);
  void optional_text(std::string_view key, std::optional<std::string_view> value);
  void integer(std::string_view key, std::int64_t value);
  // A number written as a JSON string, as record ids are ("42").
  void integer_text(std::string_view key, std::int64_t value);
  void null(std::string_view key);
  void end() { out_ += '}'; }

 private:
  static constexpr std::size_t kMaxDigits = 20;  // "-9223372036854775808"

  void key(std::string_view name);
  // Makes room for up to `most` bytes at the end and answers where they start; callers then
  // resize down to what they wrote.
  char* grow(std::size_t most);

  std::string& out_;
  bool first_ = true;
};

}  // namespace tarnwell
