/*
 * Sorts each argument into the help, version or automation flag, or into unknown. Order does not
 * matter, and a repeated flag just sets its flag again.
 */
#include "main/command_line.hpp"

namespace tarnwell::app {

CommandLine parse_command_line(const std::vector<std::string>& args) {
  CommandLine command_line;
  for (const auto& arg : args) {
    if (arg == "--help" || arg == "-h") {
      command_line.help = true;
    } else if (arg == "--version" || arg == "-V") {
      command_line.version = true;
    } else if (arg == "--automation") {  // WebKitWebDriver may pass it a second time
      command_line.automation = true;
    } else {
      // Unknown arguments are kept in order; the caller decides whether they matter.
      command_line.unknown.push_back(arg);
    }
  }
  return command_line;
}

std::string usage_text() {
  return "Usage: tarnwell [OPTION]\n"
         "Desktop client of Tarnwell.\n\n"
         "  --automation  let WebKitWebDriver control the main window\n"
         "  --version     print the version and exit\n"
         "  --help        print this help and exit\n"
         "\nGTK options such as --display are accepted too.\n";
}

}  // namespace tarnwell::app
