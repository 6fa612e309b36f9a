// Builds the application configuration on a helper thread with a large stack.
#pragma once

#include "shell/app_config.hpp"

namespace tarnwell::app {

inline constexpr std::size_t kConfigThreadStack = 8 * 1024 * 1024;

// Runs shell::build_app_config on a thread with an 8 MiB stack and waits for it. A thread
// that cannot be created is fatal; a failed build is reported and exits with code 101.
shell::AppConfig build_config_on_large_stack();

}  // namespace tarnwell::app
