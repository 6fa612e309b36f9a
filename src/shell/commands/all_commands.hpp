// Registers every bridge command of the host: version, process, start with the system,
// self-update, windows and events (resource handles are the bridge's own).
#pragma once

#include "shell/app_config.hpp"
#include "shell/bridge.hpp"
#include "shell/commands/process.hpp"

namespace tarnwell::shell {

// `executable` must be read at start-up, before anything can replace the program file.
void register_all_commands(Bridge& bridge, const AppConfig& config, const ExecutableInfo& executable);

}  // namespace tarnwell::shell
