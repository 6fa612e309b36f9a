# Tests of the command bridge, its commands and the self-updater.
include(GoogleTest)
add_executable(tarnwell_bridge_tests
  autostart_test.cpp
  bridge_test.cpp
  crash_budget_test.cpp
  grant_test.cpp
  updater_test.cpp)
target_link_libraries(tarnwell_bridge_tests PRIVATE tarnwell_commands GTest::gtest_main)
# The grant test checks the page's command wrappers against the host's commands.
target_compile_definitions(tarnwell_bridge_tests PRIVATE
  TARNWELL_PAGE_BRIDGE_SOURCE="${CMAKE_SOURCE_DIR}/interface/core/bridge.ts")
gtest_discover_tests(tarnwell_bridge_tests DISCOVERY_TIMEOUT 30)
