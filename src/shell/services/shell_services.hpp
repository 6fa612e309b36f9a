// Registers every bridge service of the host: version, process, start with the system,
// self-update, windows and events (resource handles are the bridge's own).
#pragma once

#include "shell/app_config.hpp"
#include "shell/bridge.hpp"
#include "shell/services/process.hpp"
#include "shell/services/updater.hpp"

namespace tarnwell::shell {

// The update settings of this build. Only the test host (built with TARNWELL_UPDATE_TEST_HOOKS)
// honours TARNWELL_TEST_UPDATE_ENDPOINT and TARNWELL_TEST_UPDATE_PUBKEY, which the end-to-end
// tests use to point it at their own server and key; the shipped program never reads them.
UpdaterSettings updater_settings(const AppConfig& config);

// `executable` must be read at start-up, before anything can replace the program file.
void register_shell_services(Bridge& bridge, const AppConfig& config, const ExecutableInfo& executable);

}  // namespace tarnwell::shell
