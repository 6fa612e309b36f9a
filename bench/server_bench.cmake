# Load on the companion service from a second process: requests per second and latencies.
add_executable(tarnwell-server-bench server_load_bench.cpp)
# The service library brings the HTTP client and JSON library it was built with.
target_link_libraries(tarnwell-server-bench PRIVATE tarnwell_server_core)
target_compile_definitions(tarnwell-server-bench PRIVATE TARNWELL_SERVER_BINARY="$<TARGET_FILE:tarnwell-server>")
add_dependencies(tarnwell-server-bench tarnwell-server)

# The assistant: built-in provider's first delta and done; the Dify relay's added latency per event.
add_executable(tarnwell-assistant-bench assistant_bench.cpp ${CMAKE_SOURCE_DIR}/tests/server/fake_dify.cpp)
target_include_directories(tarnwell-assistant-bench PRIVATE ${CMAKE_SOURCE_DIR}/tests/server)
target_link_libraries(tarnwell-assistant-bench PRIVATE tarnwell_server_core)
