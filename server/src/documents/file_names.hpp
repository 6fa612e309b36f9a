// The client's file name as harmless display metadata, and the extension derived from it.
#pragma once
#include <string>
#include <string_view>

namespace tarnwell::documents {

inline constexpr std::size_t kMaxFileNameLength = 255;  // in characters
inline constexpr std::string_view kUnnamedFile = "未命名文件";

// Valid UTF-8 without control characters, trimmed and at most kMaxFileNameLength characters;
// otherwise as given (slashes and dots included: the name never becomes a path).
std::string display_file_name(std::string_view raw);

// Lower-case letters and digits after the last dot that is not the first character; empty otherwise.
std::string file_extension(std::string_view name);

}  // namespace tarnwell::documents
