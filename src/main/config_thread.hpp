// Builds the application configuration on a helper thread with a large stack.
#pragma once

#include <functional>

#include "shell/app_config.hpp"

namespace tarnwell::app {

inline constexpr std::size_t kConfigThreadStack = 8 * 1024 * 1024;

// Runs the builder on a thread with an 8 MiB stack and waits for it. A thread that cannot
// be created is fatal; a builder that throws is reported and exits with code 101.
shell::AppConfig build_config_on_large_stack(const std::function<shell::AppConfig()>& build = shell::build_app_config);

}  // namespace tarnwell::app
