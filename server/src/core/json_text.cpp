#include "core/json_text.hpp"

#include <array>
#include <charconv>
#include <cstring>
#include <nlohmann/json.hpp>

namespace tarnwell {

namespace {

// Bytes a JSON string cannot hold as they are: control characters, quote and backslash.
constexpr std::array<bool, 256> kNeedsEscape = [] {
  std::array<bool, 256> table{};
  for (int c = 0; c < 0x20; ++c) table[c] = true;
  table['"'] = true;
  table['\\'] = true;
  return table;
}();

constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;

// Whether any of eight bytes is below `limit` (at most 0x80) or equals `byte`.
constexpr std::uint64_t any_below(std::uint64_t word, std::uint8_t limit) {
  return (word - kOnes * limit) & ~word & kHighBits;
}
constexpr std::uint64_t any_equal(std::uint64_t word, std::uint8_t byte) { return any_below(word ^ (kOnes * byte), 1); }

// Eight bytes that are plain ASCII and need no escape: most of every English text.
bool plain_word(const unsigned char* bytes) {
  std::uint64_t word;
  std::memcpy(&word, bytes, 8);
  return !((word & kHighBits) | any_below(word, 0x20) | any_equal(word, '"') | any_equal(word, '\\'));
}

bool is_continuation(unsigned char c) { return (c & 0xc0) == 0x80; }

// Lead bytes of three-byte characters that allow every continuation byte: E1–EC and EE–EF.
constexpr std::array<bool, 256> kPlainThreeByteLead = [] {
  std::array<bool, 256> table{};
  for (int c = 0xe1; c <= 0xef; ++c) table[c] = c != 0xed;
  return table;
}();

// Whether the first three of four readable bytes are such a character (most of Chinese text).
// Both continuation bytes are checked with one load: bytes 1 and 2 are the middle of the word
// in either byte order.
bool plain_three_bytes(const unsigned char* bytes) {
  std::uint32_t word;
  std::memcpy(&word, bytes, 4);
  return kPlainThreeByteLead[bytes[0]] && (word & 0x00c0c000) == 0x00808000;
}

// The length of the well-formed UTF-8 sequence starting with a byte of 0x80 or more, else 0
// (stray continuation bytes, overlong forms, surrogates, beyond U+10FFFF, cut short).
std::size_t sequence_length(const unsigned char* bytes, std::size_t available) {
  unsigned char c = bytes[0];
  std::size_t length = c >= 0xf0 ? 4 : c >= 0xe0 ? 3 : 2;
  if (c < 0xc2 || c > 0xf4 || length > available) return 0;
  for (std::size_t k = 1; k < length; ++k)
    if (!is_continuation(bytes[k])) return 0;
  unsigned char next = bytes[1];
  if ((c == 0xe0 && next < 0xa0) || (c == 0xed && next > 0x9f) || (c == 0xf0 && next < 0x90) ||
      (c == 0xf4 && next > 0x8f)) {
    return 0;
  }
  return length;
}

void append_escaped(std::string& out, unsigned char c) {
  switch (c) {
    case '"': out += "\\\""; return;
    case '\\': out += "\\\\"; return;
    case '\b': out += "\\b"; return;
    case '\f': out += "\\f"; return;
    case '\n': out += "\\n"; return;
    case '\r': out += "\\r"; return;
    case '\t': out += "\\t"; return;
    default: {
      constexpr char kHex[] = "0123456789abcdef";
      char escape[] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xf]};
      out.append(escape, sizeof escape);
    }
  }
}

}  // namespace

// One pass: runs that need nothing are copied whole, eight ASCII bytes are checked at a time.
void append_json_string(std::string& out, std::string_view value) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(value.data());
  const std::size_t size = value.size();
  const std::size_t start = out.size();
  out += '"';
  std::size_t run_start = 0, i = 0;
  while (i < size) {
    if (i + 8 <= size && plain_word(bytes + i)) {
      i += 8;
      continue;
    }
    unsigned char c = bytes[i];
    if (c >= 0x80) {
      // A run of characters beyond ASCII (a Chinese phrase): plain three-byte ones in a tight
      // loop, any other one sequence at a time.
      do {
        while (size - i >= 4 && plain_three_bytes(bytes + i)) i += 3;
        if (bytes[i] < 0x80) break;
        std::size_t length = sequence_length(bytes + i, size - i);
        if (length == 0) {
          // Invalid UTF-8 is rare: the library's own replacement keeps the bytes identical.
          out.resize(start);
          append_json(out, nlohmann::json(value));
          return;
        }
        i += length;
      } while (i < size && bytes[i] >= 0x80);
      continue;
    }
    if (kNeedsEscape[c]) {
      out.append(value.data() + run_start, i - run_start);
      append_escaped(out, c);
      run_start = i + 1;
    }
    ++i;
  }
  out.append(value.data() + run_start, size - run_start);
  out += '"';
}

void append_json(std::string& out, const nlohmann::json& value) {
  out += value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void JsonObjectText::key(std::string_view name) {
  // Keys are the program's own plain names: no escaping. Short ones (all of them, in practice)
  // go out as one append of ,"name": since this runs for every member of every row.
  constexpr std::size_t kShortKey = 40;
  if (name.size() > kShortKey) {
    out_.append(first_ ? "\"" : ",\"").append(name).append("\":");
    first_ = false;
    return;
  }
  char text[kShortKey + 4];
  char* end = text;
  if (!first_) *end++ = ',';
  first_ = false;
  *end++ = '"';
  std::memcpy(end, name.data(), name.size());
  end += name.size();
  *end++ = '"';
  *end++ = ':';
  out_.append(text, static_cast<std::size_t>(end - text));
}

char* JsonObjectText::grow(std::size_t most) {
  std::size_t used = out_.size();
  out_.resize(used + most);
  return out_.data() + used;
}

void JsonObjectText::text(std::string_view key_name, std::string_view value) {
  key(key_name);
  append_json_string(out_, value);
}

void JsonObjectText::optional_text(std::string_view key_name, std::optional<std::string_view> value) {
  if (!value) return null(key_name);
  text(key_name, *value);
}

void JsonObjectText::integer(std::string_view key_name, std::int64_t value) {
  key(key_name);
  char* begin = grow(kMaxDigits);
  out_.resize(static_cast<std::size_t>(std::to_chars(begin, begin + kMaxDigits, value).ptr - out_.data()));
}

void JsonObjectText::integer_text(std::string_view key_name, std::int64_t value) {
  key(key_name);
  char* begin = grow(kMaxDigits + 2);
  *begin = '"';
  char* end = std::to_chars(begin + 1, begin + 1 + kMaxDigits, value).ptr;
  *end++ = '"';
  out_.resize(static_cast<std::size_t>(end - out_.data()));
}

void JsonObjectText::null(std::string_view key_name) {
  key(key_name);
  out_ += "null";
}

}  // namespace tarnwell
