// Replaces an executable file atomically: the old one stays whole until the new one is.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <stdexcept>

namespace tarnwell::shell {

class PackageFormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Throws PackageFormatError unless `contents` is an ELF executable this machine runs (same
// word size, byte order and architecture as the running program).
void check_executable_format(std::span<const std::uint8_t> contents);

// Writes `contents` to a temporary file beside `target`, flushes it to disk, makes it
// executable (0755) and renames it over `target`. Throws std::system_error on failure;
// `target` is then untouched and no temporary file is left behind.
void replace_executable(const std::filesystem::path& target, std::span<const std::uint8_t> contents);

}  // namespace tarnwell::shell
