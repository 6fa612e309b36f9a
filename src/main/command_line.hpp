// The host's command line: --help, --version and --automation.
#pragma once

#include <string>
#include <vector>

namespace tarnwell::app {

struct CommandLine {
  bool help = false;
  bool version = false;
  bool automation = false;
  std::vector<std::string> unknown;
};

CommandLine parse_command_line(const std::vector<std::string>& args);

std::string usage_text();

}  // namespace tarnwell::app
