# Tests of the command bridge, its commands and the self-updater.
include(GoogleTest)
add_executable(tarnwell_bridge_tests
  autostart_test.cpp
  bridge_test.cpp
  grant_test.cpp
  updater_test.cpp)
target_link_libraries(tarnwell_bridge_tests PRIVATE tarnwell_shell GTest::gtest_main)
gtest_discover_tests(tarnwell_bridge_tests DISCOVERY_TIMEOUT 30)
