/*
 * Derives Content-Type and Content-Disposition for a stored file. The declared type is reduced to
 * a lowercase type/subtype, and any type that can run in a browser is forced to download. The file
 * name is given twice: once as a plain ASCII fallback and once as a percent-encoded UTF-8 value.
 */
#include "documents/content_headers.hpp"

#include <algorithm>
#include <array>
#include <cctype>

namespace tarnwell::documents {

namespace {

// These are matched exactly; is_active_content also catches any "+xml" suffix and any type
// containing javascript or ecmascript.
constexpr std::array<std::string_view, 8> kActiveTypes = {
    "text/html",       "application/xhtml+xml", "image/svg+xml",          "text/xml",
    "application/xml", "text/javascript",       "application/javascript", "text/xsl",
};

bool is_token_char(unsigned char c) {
  return std::isalnum(c) || std::string_view("!#$&-^_.+").find(static_cast<char>(c)) != std::string_view::npos;
}

bool is_token(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return is_token_char(c); });
}

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

std::string_view trim(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

bool is_attr_char(unsigned char c) {
  return std::isalnum(c) || std::string_view("!#$&+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
}

// RFC 8187 ext-value: the UTF-8 bytes, percent-encoded outside the attribute characters.
std::string encoded_name(std::string_view name) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out = "UTF-8''";
  for (unsigned char c : name) {
    if (is_attr_char(c)) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      // Writes the high nibble, then the low one, so a space becomes "%20". Each byte of a
      // multi-byte character is encoded on its own.
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    }
  }
  return out;
}

// For clients that ignore filename*: printable ASCII only, no quoting or path characters.
std::string ascii_name(std::string_view name) {
  std::string out;
  for (unsigned char c : name) {
    bool plain = c >= 0x20 && c < 0x7F && c != '"' && c != '\\' && c != '/' && c != '%';
    // Replaces byte by byte, so a three-byte UTF-8 character becomes "___".
    out += plain ? static_cast<char>(c) : '_';
  }
  return out;
}

}  // namespace

std::string media_type_essence(std::string_view raw) {
  // Drops parameters and surrounding spaces: "Text/HTML; charset=utf-8" gives "text/html". A value
  // with no slash, or with non-token characters, gives an empty string.
  std::string_view essence = trim(raw.substr(0, raw.find(';')));
  std::size_t slash = essence.find('/');
  if (slash == std::string_view::npos) return "";
  if (!is_token(essence.substr(0, slash)) || !is_token(essence.substr(slash + 1))) return "";
  return lower(essence);
}

bool is_active_content(std::string_view media_type) {
  std::string essence = media_type_essence(media_type);
  return std::find(kActiveTypes.begin(), kActiveTypes.end(), essence) != kActiveTypes.end() ||
         essence.ends_with("+xml") || essence.find("javascript") != std::string::npos ||
         essence.find("ecmascript") != std::string::npos;
}

ContentHeaders content_headers(std::string_view media_type, std::string_view file_name, bool download) {
  std::string type = media_type_essence(media_type);
  // An unreadable or empty type falls back to kFallbackMediaType, which is then tested like any
  // other type.
  if (type.empty()) type = kFallbackMediaType;
  // An HTML file, for example, is sent as an attachment even when download is false.
  bool attachment = download || is_active_content(type);
  std::string disposition = attachment ? "attachment" : "inline";
  disposition += "; filename=\"" + ascii_name(file_name) + "\"; filename*=" + encoded_name(file_name);
  return {type, disposition};
}

}  // namespace tarnwell::documents
