// Which window may run which bridge command.
#pragma once

#include <set>
#include <string>
#include <string_view>

namespace tarnwell::shell {

struct Grant {
  std::set<std::string, std::less<>> windows;
  std::set<std::string, std::less<>> commands;

  bool allows(std::string_view label, std::string_view command) const;
};

// The one grant of this program: "main" and "task-reminder-popup" share it.
Grant default_grant();

}  // namespace tarnwell::shell
