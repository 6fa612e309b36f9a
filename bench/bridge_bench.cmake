# Desktop host: bridge dispatch, event fan-out and update signature checks.
add_executable(tarnwell_bridge_bench ${CMAKE_CURRENT_LIST_DIR}/bridge_bench.cpp)
target_link_libraries(tarnwell_bridge_bench PRIVATE tarnwell_shell benchmark::benchmark)
set_target_properties(tarnwell_bridge_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
