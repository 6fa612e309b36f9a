#include "shell/commands/all_commands.hpp"

#include <cstdlib>

#include "shell/commands/autostart.hpp"
#include "shell/commands/events.hpp"
#include "shell/commands/updater_commands.hpp"
#include "shell/commands/windows.hpp"

namespace tarnwell::shell {
namespace {

// Test hooks only: the CA file lets end-to-end tests trust their throw-away certificate.
std::string test_override(const char* name, std::string value) {
#ifdef TARNWELL_UPDATE_TEST_HOOKS
  if (const char* set = std::getenv(name); set && *set) return set;
#else
  (void)name;
#endif
  return value;
}

// The update settings of this build. Only the test host (built with TARNWELL_UPDATE_TEST_HOOKS)
// honours TARNWELL_TEST_UPDATE_ENDPOINT and TARNWELL_TEST_UPDATE_PUBKEY, which the end-to-end
// tests use to point it at their own server and key; the shipped program never reads them.
UpdaterSettings updater_settings(const AppConfig& config) {
  UpdaterSettings settings;
  settings.endpoint = test_override("TARNWELL_TEST_UPDATE_ENDPOINT", config.update.endpoint);
  settings.public_key = test_override("TARNWELL_TEST_UPDATE_PUBKEY", config.update.public_key);
  settings.allow_insecure_transport = config.update.dangerous_insecure_transport_protocol;
  settings.current_version = config.identity.version;
  return settings;
}

}  // namespace

void register_all_commands(Bridge& bridge, const AppConfig& config, const ExecutableInfo& executable) {
  bridge.add_command("plugin:app|version",
                     [version = config.identity.version](const Invocation&) { return Json(version); });

  register_autostart_commands(bridge, Autostart(autostart_entry_path(), executable.path, config.identity.product_name,
                                                config.identity.package_description));
  register_process_commands(bridge, executable);

  const UpdaterSettings settings = updater_settings(config);
  auto http = make_curl_http_client({.https_only = !settings.allow_insecure_transport,
                                     .ca_file = test_override("TARNWELL_TEST_UPDATE_CA_FILE", ""),
                                     .user_agent = config.identity.product_name + "/" + config.identity.version});
  register_updater_commands(bridge, std::make_shared<const Updater>(settings, std::move(http)), executable.path);

  register_window_commands(bridge);
  register_event_commands(bridge);
}

}  // namespace tarnwell::shell
