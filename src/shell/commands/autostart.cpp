/*
 * Manages a per-user XDG autostart desktop entry and exposes it as three bridge commands.
 * autostart_entry_path picks the entry location from XDG_CONFIG_HOME or HOME, and
 * autostart_entry_text builds the file with a quoted Exec line. Autostart reads, atomically writes
 * or deletes that file. Every command goes through autostart_operation, so any std::exception from
 * the file work reaches the page as one CommandError, with a fixed text and the original message
 * as its detail.
 */
#include "shell/commands/autostart.hpp"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>

namespace tarnwell::shell {
namespace {

constexpr char kAutostartFailed[] = "自启动设置失败";

// Strips spaces, tabs and carriage returns at both ends, and an all-blank text gives an empty
// view; "  a=b \r" becomes "a=b".
std::string_view trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// Runs one autostart operation; its failure reaches the page as one short text.
template <typename Operation>
Json autostart_operation(Operation operation) {
  try {
    return operation();
  } catch (const std::exception& e) {
    throw CommandError(kAutostartFailed, e.what());
  }
}

// Returns an empty path when neither variable gives an absolute directory, and
// autostart_entry_path passes that emptiness on so the caller can tell that no location is known.
std::filesystem::path config_home() {
  // XDG base directories must be absolute; a relative value is ignored.
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && xdg[0] == '/') return xdg;
  const char* home = std::getenv("HOME");
  if (!home || home[0] != '/') return {};
  return std::filesystem::path(home) / ".config";
}

}  // namespace

std::filesystem::path autostart_entry_path() {
  const auto home = config_home();
  return home.empty() ? home : home / "autostart" / "tarnwell.desktop";
}

// A space needs no escape because the whole argument sits inside quotes; /opt/x$y becomes
// "/opt/x\\$y" and 50% becomes "50%%".
std::string quote_exec_argument(const std::string& argument) {
  // Inside the quotes ", `, $ and \ take a backslash; the value as a whole then escapes
  // each backslash again, and a literal % is written %%.
  std::string quoted = "\"";
  for (const char c : argument) {
    switch (c) {
      case '"': quoted += "\\\\\""; break;
      case '`': quoted += "\\\\`"; break;
      case '$': quoted += "\\\\$"; break;
      case '\\': quoted += "\\\\\\\\"; break;
      case '%': quoted += "%%"; break;
      case '\n': quoted += "\\n"; break;
      default: quoted += c;
    }
  }
  return quoted + "\"";
}

std::string autostart_entry_text(const std::filesystem::path& executable, const std::string& name,
                                 const std::string& comment) {
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Version=1.0\n"
         "Name=" +
         name +
         "\n"
         "Comment=" +
         comment +
         "\n"
         "Exec=" +
         quote_exec_argument(executable.string()) +
         "\n"
         "Terminal=false\n"
         "X-GNOME-Autostart-enabled=true\n";
}

Autostart::Autostart(std::filesystem::path entry, std::filesystem::path executable, std::string name,
                     std::string comment)
    : entry_(std::move(entry)),
      executable_(std::move(executable)),
      name_(std::move(name)),
      comment_(std::move(comment)) {}

const std::filesystem::path& Autostart::entry() const {
  if (entry_.empty()) throw std::runtime_error("cannot find the user's configuration directory: HOME is not set");
  return entry_;
}

// Only keys inside the [Desktop Entry] group count, and any later group header switches matching
// off. Lines without '=' (comments, blanks) are skipped. Keys and values are compared after
// trimming, so "Hidden = true" disables the entry while "Hidden=True" does not, and a text with
// neither key counts as enabled.
bool autostart_entry_enabled(std::string_view text) {
  // Desktop settings turn an entry off without removing it: Hidden=true, or GNOME's own key.
  bool in_main_group = false;
  std::istringstream lines{std::string(text)};
  for (std::string line; std::getline(lines, line);) {
    const std::string_view current = trimmed(line);
    if (current.starts_with('[')) {
      in_main_group = current == "[Desktop Entry]";
      continue;
    }
    const auto equals = current.find('=');
    if (!in_main_group || equals == std::string_view::npos) continue;
    const std::string_view key = trimmed(current.substr(0, equals));
    const std::string_view value = trimmed(current.substr(equals + 1));
    if (key == "Hidden" && value == "true") return false;
    if (key == "X-GNOME-Autostart-enabled" && value == "false") return false;
  }
  return true;
}

// A missing entry, or one that is not a regular file, reads as disabled without error; entry()
// still throws first when no configuration directory is known.
bool Autostart::is_enabled() const {
  std::error_code error;
  if (!std::filesystem::is_regular_file(entry(), error)) return false;
  std::ifstream in(entry_, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + entry_.string());
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  return autostart_entry_enabled(text);
}

void Autostart::enable() const {
  std::filesystem::create_directories(entry().parent_path());
  const std::string text = autostart_entry_text(executable_, name_, comment_);
  // Written beside the entry and renamed over it, so a session manager never reads half an entry.
  const std::filesystem::path temporary = entry_.string() + ".tmp";
  bool written = false;
  {
    // The stream is closed at the end of this block, before the rename moves the file.
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    written = static_cast<bool>(out << text << std::flush);
  }
  std::error_code error;
  if (written) std::filesystem::rename(temporary, entry_, error);
  // On a failed write or rename the temporary file is removed, and the cleanup's own result is
  // ignored.
  if (!written || error) {
    std::filesystem::remove(temporary, error);
    throw std::runtime_error("cannot write " + entry_.string());
  }
}

void Autostart::disable() const {
  std::error_code error;
  // std::filesystem::remove reports no error for a file that does not exist, so disabling twice
  // succeeds.
  std::filesystem::remove(entry(), error);
  if (error) throw std::runtime_error("cannot remove " + entry_.string() + ": " + error.message());
}

void register_autostart_commands(Bridge& bridge, Autostart autostart) {
  // The Autostart is moved into one shared immutable object that all three command closures hold,
  // so it lives as long as any of them.
  auto shared = std::make_shared<const Autostart>(std::move(autostart));
  bridge.add_command("plugin:autostart|is_enabled", [shared](const Invocation&) {
    return autostart_operation([&] { return Json(shared->is_enabled()); });
  });
  bridge.add_command("plugin:autostart|enable", [shared](const Invocation&) {
    return autostart_operation([&] {
      shared->enable();
      return Json(nullptr);
    });
  });
  bridge.add_command("plugin:autostart|disable", [shared](const Invocation&) {
    return autostart_operation([&] {
      shared->disable();
      return Json(nullptr);
    });
  });
}

}  // namespace tarnwell::shell
