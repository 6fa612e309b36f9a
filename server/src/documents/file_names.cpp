/*
 * Turns a client-supplied file name into display text and derives a storage extension from that
 * text. display_file_name walks the raw bytes one UTF-8 sequence at a time, puts U+FFFD in place
 * of each byte that does not start a valid sequence, drops control characters, and stops once
 * kMaxFileNameLength characters are kept. Spaces are trimmed afterwards. file_extension is meant
 * to run on the cleaned name, as create_document does.
 */
#include "documents/file_names.hpp"

#include <cctype>
#include <cstdint>

namespace tarnwell::documents {

namespace {

constexpr std::size_t kMaxExtensionLength = 16;
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// Length of the valid UTF-8 sequence at the start of text, or 0 when it is not one.
std::size_t sequence_length(std::string_view text) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  unsigned char lead = byte(0);
  std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
  if (length == 0 || length > text.size()) return 0;
  // The mask keeps the lead's payload bits: 0x7F >> 2 is 0x1F for two bytes, 0x0F for three and
  // 0x07 for four.
  std::uint32_t code = length == 1 ? lead : lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
    code = (code << 6) | (byte(i) & 0x3F);
  }
  static constexpr std::uint32_t kMinimum[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < kMinimum[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return length;
}

bool is_control(std::string_view character) {
  auto lead = static_cast<unsigned char>(character[0]);
  if (character.size() == 1) return lead < 0x20 || lead == 0x7F;
  // C1 controls U+0080..U+009F, and the line and paragraph separators
  return (character.size() == 2 && lead == 0xC2 && static_cast<unsigned char>(character[1]) < 0xA0) ||
         character == "\xE2\x80\xA8" || character == "\xE2\x80\xA9";
}

std::string_view trim_spaces(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

}  // namespace

std::string display_file_name(std::string_view raw) {
  std::string clean;
  std::size_t characters = 0;
  // Only kept characters count toward the limit, so dropped controls cost nothing. An invalid byte
  // consumes one byte and is kept as one U+FFFD character. Trimming runs after the cut, so the
  // result can be shorter than the limit.
  while (!raw.empty() && characters < kMaxFileNameLength) {
    std::size_t length = sequence_length(raw);
    std::string_view character = length ? raw.substr(0, length) : kReplacement;
    raw.remove_prefix(length ? length : 1);
    if (is_control(character)) continue;
    clean += character;
    ++characters;
  }
  std::string_view trimmed = trim_spaces(clean);
  return trimmed.empty() ? std::string(kUnnamedFile) : std::string(trimmed);
}

// For example "archive.tar.GZ" gives "gz". ".bashrc" gives "" because its only dot is first, and
// "a.b-c" gives "" because of the hyphen.
std::string file_extension(std::string_view name) {
  std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return "";
  std::string_view extension = name.substr(dot + 1);
  if (extension.empty() || extension.size() > kMaxExtensionLength) return "";
  std::string out;
  for (unsigned char c : extension) {
    if (!std::isalnum(c)) return "";
    out += static_cast<char>(std::tolower(c));
  }
  return out;
}

}  // namespace tarnwell::documents
