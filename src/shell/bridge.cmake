# The command bridge, its command modules and the self-updater's internals, part of tarnwell_shell.
find_package(nlohmann_json 3 REQUIRED)
find_package(CURL REQUIRED)
pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)

target_sources(tarnwell_shell PRIVATE
  shell/bridge.cpp
  shell/bridge_events.cpp
  shell/grant.cpp
  # Bridge commands, one module per plugin.
  shell/commands/autostart.cpp
  shell/commands/events.cpp
  shell/commands/process.cpp
  shell/commands/updater_commands.cpp
  shell/commands/windows.cpp
  # Self-update: manifest, signature, download and install.
  shell/update/curl_http_client.cpp
  shell/update/installer.cpp
  shell/update/minisign.cpp
  shell/update/update_manifest.cpp
  shell/update/updater.cpp)
target_link_libraries(tarnwell_shell PUBLIC tarnwell_common nlohmann_json::nlohmann_json CURL::libcurl PkgConfig::SODIUM Threads::Threads)

# Command registration comes in two builds: the program users run, and a test host that
# lets the end-to-end tests point the updater at their own endpoint, key and CA through
# TARNWELL_TEST_UPDATE_* variables. The shipped program never reads those variables.
add_library(tarnwell_commands STATIC shell/commands/all_commands.cpp)
target_link_libraries(tarnwell_commands PUBLIC tarnwell_shell)
add_library(tarnwell_commands_testhooks STATIC shell/commands/all_commands.cpp)
target_link_libraries(tarnwell_commands_testhooks PUBLIC tarnwell_shell)
target_compile_definitions(tarnwell_commands_testhooks PRIVATE TARNWELL_UPDATE_TEST_HOOKS)
