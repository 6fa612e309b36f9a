// Start with the system: an XDG autostart desktop entry for the current user that runs the
// program with no extra arguments.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "shell/bridge.hpp"

namespace tarnwell::shell {

// $XDG_CONFIG_HOME/autostart/tarnwell.desktop, or ~/.config/autostart/tarnwell.desktop;
// empty when neither directory is known (the commands then fail).
std::filesystem::path autostart_entry_path();

// One argument of an Exec key, quoted as desktop entries require.
std::string quote_exec_argument(const std::string& argument);

std::string autostart_entry_text(const std::filesystem::path& executable, const std::string& name,
                                 const std::string& comment);

// False when the entry's text turns it off (Hidden=true, X-GNOME-Autostart-enabled=false).
bool autostart_entry_enabled(std::string_view text);

class Autostart {
 public:
  Autostart(std::filesystem::path entry, std::filesystem::path executable, std::string name, std::string comment);

  bool is_enabled() const;
  void enable() const;
  void disable() const;

 private:
  const std::filesystem::path& entry() const;

  std::filesystem::path entry_;
  std::filesystem::path executable_;
  std::string name_;
  std::string comment_;
};

void register_autostart_commands(Bridge& bridge, Autostart autostart);

}  // namespace tarnwell::shell
