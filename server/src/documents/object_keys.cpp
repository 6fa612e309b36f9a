/*
 * Builds and checks the keys under which objects are stored. new_object_key joins a cleaned
 * prefix, a year/month folder and 32 random hex characters, plus an extension when it is plain.
 * is_valid_object_key accepts only slash-separated segments of letters, digits, dot, underscore
 * and hyphen, never "." or "..". Both backends call it before a key reaches a path or URL.
 */
#include "documents/object_keys.hpp"

#include <sodium.h>

#include <cctype>
#include <cstdio>

namespace tarnwell::documents {

namespace {

constexpr std::size_t kMaxSegmentLength = 64;

bool is_segment_char(unsigned char c) { return std::isalnum(c) || c == '.' || c == '_' || c == '-'; }

std::string random_hex() {
  unsigned char bytes[16];
  randombytes_buf(bytes, sizeof bytes);
  char hex[sizeof bytes * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, bytes, sizeof bytes);
  return hex;
}

bool is_plain_extension(std::string_view extension) {
  if (extension.empty() || extension.size() > 16) return false;
  for (unsigned char c : extension) {
    if (!std::islower(c) && !std::isdigit(c)) return false;
  }
  return true;
}

}  // namespace

// Example: "/a b//../c/" becomes "ab/c". Spaces are dropped; empty and ".." segments are skipped.
// Each segment is capped at 64 kept characters.
std::string normalised_prefix(std::string_view raw) {
  std::string out;
  while (!raw.empty()) {
    std::size_t slash = raw.find('/');
    std::string_view piece = raw.substr(0, slash);
    raw.remove_prefix(slash == std::string_view::npos ? raw.size() : slash + 1);
    std::string segment;
    for (unsigned char c : piece) {
      if (is_segment_char(c) && segment.size() < kMaxSegmentLength) segment += static_cast<char>(c);
    }
    if (segment.empty() || segment == "." || segment == "..") continue;
    if (!out.empty()) out += '/';
    out += segment;
  }
  return out;
}

std::string new_object_key(std::string_view path_prefix, std::string_view extension,
                           std::chrono::system_clock::time_point now) {
  std::string prefix = normalised_prefix(path_prefix);
  std::string key = prefix.empty() ? "" : prefix + "/";
  // The month comes from the UTC day of now. Prefix "up" with extension "pdf" gives
  // "up/documents/YYYY/MM/<32 hex>.pdf".
  auto day = std::chrono::year_month_day(std::chrono::floor<std::chrono::days>(now));
  char folder[32];
  std::snprintf(folder, sizeof folder, "documents/%04d/%02u/", static_cast<int>(day.year()),
                static_cast<unsigned>(day.month()));
  key += folder + random_hex();
  // The extension is checked again here; an unsuitable one is left off rather than refused.
  if (is_plain_extension(extension)) key += "." + std::string(extension);
  return key;
}

bool is_valid_object_key(std::string_view key) {
  // Keys over 1024 bytes, or with an empty segment (leading, trailing or doubled slash), are
  // refused.
  if (key.empty() || key.size() > 1024) return false;
  std::string_view rest = key;
  while (true) {
    std::size_t slash = rest.find('/');
    std::string_view segment = rest.substr(0, slash);
    if (segment.empty() || segment == "." || segment == "..") return false;
    for (unsigned char c : segment) {
      if (!is_segment_char(c)) return false;
    }
    if (slash == std::string_view::npos) return true;
    rest.remove_prefix(slash + 1);
  }
}

}  // namespace tarnwell::documents
