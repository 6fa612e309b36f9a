# Load on the companion service from a second process: requests per second and latencies.
add_executable(tarnwell-server-bench server_load_bench.cpp)
# The service library brings the HTTP client and JSON library it was built with.
target_link_libraries(tarnwell-server-bench PRIVATE tarnwell_server_core)
target_compile_definitions(tarnwell-server-bench PRIVATE TARNWELL_SERVER_BINARY="$<TARGET_FILE:tarnwell-server>")
add_dependencies(tarnwell-server-bench tarnwell-server)

# The Dify relay's added latency per event against the tests' fake Dify.
add_executable(tarnwell-assistant-relay-bench assistant_relay_bench.cpp ${CMAKE_SOURCE_DIR}/tests/server/fake_dify.cpp)
target_include_directories(tarnwell-assistant-relay-bench PRIVATE ${CMAKE_SOURCE_DIR}/tests/server)
target_link_libraries(tarnwell-assistant-relay-bench PRIVATE tarnwell_assistant Threads::Threads)
