// Where a page's download lands: a harmless file name in the download folder, never over an existing file.
#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tarnwell::shell {

inline constexpr std::string_view kFallbackDownloadName = "download";

// The last path component of the page's suggestion, without control characters; never empty, "." or "..".
std::string safe_download_name(std::string_view suggested);

// Creates an empty file named after name in dir, adding " (1)", " (2)", ... before the extension while
// that name is taken; the creation is exclusive, so two downloads never share a file. Nothing when no name is free.
std::optional<std::filesystem::path> reserve_download_path(const std::filesystem::path& dir, std::string_view name);

}  // namespace tarnwell::shell
