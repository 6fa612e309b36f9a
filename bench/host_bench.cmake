# Desktop host: embedded-asset lookup per request and table size.
add_executable(tarnwell_host_bench ${CMAKE_CURRENT_LIST_DIR}/host_assets_bench.cpp)
target_link_libraries(tarnwell_host_bench PRIVATE tarnwell_shell benchmark::benchmark)
set_target_properties(tarnwell_host_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)

# WebKitGTK on a blank page, tuned as the host tunes it: the engine's own memory floor.
add_executable(tarnwell_webkit_blank_page ${CMAKE_CURRENT_LIST_DIR}/webkit_blank_page.cpp)
target_link_libraries(tarnwell_webkit_blank_page PRIVATE tarnwell_gtk)
set_target_properties(tarnwell_webkit_blank_page PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
