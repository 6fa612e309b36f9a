/*
 * Turns a page's suggested download name into one safe file name and reserves a fresh file for it
 * in the download folder. safe_download_name drops directories and control bytes, trims the name
 * and caps its length; reserve_download_path then tries that name and its numbered variants in
 * order, creating each one exclusively until one is free.
 */
#include "shell/downloads.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace tarnwell::shell {

namespace {

constexpr int kMaxNumberedCopies = 9999;
constexpr std::size_t kMaxNameBytes = 200;  // leaves room for " (n)" under the usual 255-byte limit

// Cuts at a character boundary so the name stays valid UTF-8.
std::string cut_to_bytes(std::string text, std::size_t limit) {
  if (text.size() <= limit) return text;
  std::size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  text.resize(end);
  return text;
}

std::string numbered(std::string_view name, int copy) {
  if (copy == 0) return std::string(name);
  std::size_t dot = name.rfind('.');
  // With no dot, or only a leading one, the number goes at the end: ".bashrc" becomes ".bashrc
  // (1)", while "a.tar.gz" becomes "a.tar (1).gz".
  if (dot == std::string_view::npos || dot == 0) dot = name.size();
  return std::string(name.substr(0, dot)) + " (" + std::to_string(copy) + ")" + std::string(name.substr(dot));
}

}  // namespace

std::string safe_download_name(std::string_view suggested) {
  std::size_t slash = suggested.find_last_of("/\\");
  if (slash != std::string_view::npos) suggested.remove_prefix(slash + 1);
  std::string name;
  for (char c : suggested) {
    auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte != 0x7F) name += c;
  }
  while (!name.empty() && name.front() == ' ') name.erase(0, 1);
  while (!name.empty() && (name.back() == ' ' || name.back() == '.')) name.pop_back();
  name = cut_to_bytes(std::move(name), kMaxNameBytes);
  return name.empty() ? std::string(kFallbackDownloadName) : name;
}

std::optional<std::filesystem::path> reserve_download_path(const std::filesystem::path& dir, std::string_view name) {
  for (int copy = 0; copy <= kMaxNumberedCopies; ++copy) {
    std::filesystem::path candidate = dir / numbered(name, copy);
    // O_EXCL makes the open fail with EEXIST when the name exists, so two reservations can never
    // both get the same file.
    int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) {
      ::close(fd);
      return candidate;
    }
    // Any error other than a taken name, such as a missing or unwritable folder, ends the search.
    if (errno != EEXIST) return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace tarnwell::shell
