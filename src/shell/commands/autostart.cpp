#include "shell/commands/autostart.hpp"

#include <cstdlib>
#include <fstream>
#include <system_error>

namespace tarnwell::shell {
namespace {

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
  if (entry_.empty()) throw CommandError("cannot find the user's configuration directory: HOME is not set");
  return entry_;
}

bool Autostart::is_enabled() const {
  std::error_code error;
  return std::filesystem::is_regular_file(entry(), error);
}

void Autostart::enable() const {
  std::filesystem::create_directories(entry().parent_path());
  const std::string text = autostart_entry_text(executable_, name_, comment_);
  // Written beside the entry and renamed over it, so a session manager never reads half an entry.
  const std::filesystem::path temporary = entry_.string() + ".tmp";
  bool written = false;
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    written = static_cast<bool>(out << text << std::flush);
  }
  std::error_code error;
  if (written) std::filesystem::rename(temporary, entry_, error);
  if (!written || error) {
    std::filesystem::remove(temporary, error);
    throw CommandError("cannot write " + entry_.string());
  }
}

void Autostart::disable() const {
  std::error_code error;
  std::filesystem::remove(entry(), error);
  if (error) throw CommandError("cannot remove " + entry_.string() + ": " + error.message());
}

void register_autostart_commands(Bridge& bridge, Autostart autostart) {
  auto shared = std::make_shared<const Autostart>(std::move(autostart));
  bridge.add_command("plugin:autostart|is_enabled", [shared](const Invocation&) { return Json(shared->is_enabled()); });
  bridge.add_command("plugin:autostart|enable", [shared](const Invocation&) {
    shared->enable();
    return Json(nullptr);
  });
  bridge.add_command("plugin:autostart|disable", [shared](const Invocation&) {
    shared->disable();
    return Json(nullptr);
  });
}

}  // namespace tarnwell::shell
