// Fatal start-up errors: a message on the error output and exit code 101.
#pragma once

#include <cstdlib>
#include <iostream>
#include <string_view>

namespace tarnwell::app {

inline constexpr int kFatalExitCode = 101;

[[noreturn]] inline void fatal(std::string_view message) {
  std::cerr << "tarnwell: " << message << std::endl;
  std::exit(kFatalExitCode);
}

}  // namespace tarnwell::app
