# The command bridge and the shell services, part of tarnwell_shell.
find_package(nlohmann_json 3 REQUIRED)
find_package(CURL REQUIRED)
pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)

target_sources(tarnwell_shell PRIVATE
  shell/bridge.cpp
  shell/bridge_events.cpp
  shell/grant.cpp
  shell/services/autostart.cpp
  shell/services/curl_http_client.cpp
  shell/services/events.cpp
  shell/services/installer.cpp
  shell/services/minisign.cpp
  shell/services/process.cpp
  shell/services/update_manifest.cpp
  shell/services/updater.cpp
  shell/services/updater_commands.cpp
  shell/services/windows.cpp)
target_link_libraries(tarnwell_shell PUBLIC tarnwell_common nlohmann_json::nlohmann_json CURL::libcurl PkgConfig::SODIUM Threads::Threads)

# Service registration comes in two builds: the program users run, and a test host that
# lets the end-to-end tests point the updater at their own endpoint, key and CA through
# TARNWELL_TEST_UPDATE_* variables. The shipped program never reads those variables.
add_library(tarnwell_services STATIC shell/services/shell_services.cpp)
target_link_libraries(tarnwell_services PUBLIC tarnwell_shell)
add_library(tarnwell_services_testhooks STATIC shell/services/shell_services.cpp)
target_link_libraries(tarnwell_services_testhooks PUBLIC tarnwell_shell)
target_compile_definitions(tarnwell_services_testhooks PRIVATE TARNWELL_UPDATE_TEST_HOOKS)
