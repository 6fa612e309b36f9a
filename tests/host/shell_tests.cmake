# Tests of the host core: embedded assets, icon, configuration and start-up.
include(GoogleTest)
pkg_check_modules(BROTLIENC_TEST REQUIRED IMPORTED_TARGET libbrotlienc)

add_executable(tarnwell_shell_tests
  ${CMAKE_CURRENT_LIST_DIR}/app_config_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/assets_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/downloads_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/embedded_assets_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/icon_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/process_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/single_instance_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/startup_test.cpp)
target_link_libraries(tarnwell_shell_tests PRIVATE tarnwell_startup PkgConfig::BROTLIENC_TEST GTest::gtest_main)
# The round trip compares the embedded table with the interface it was built from.
target_compile_definitions(tarnwell_shell_tests PRIVATE TARNWELL_INTERFACE_DIST="${TARNWELL_INTERFACE_DIST}")
gtest_discover_tests(tarnwell_shell_tests DISCOVERY_TIMEOUT 30)
