# Load on the companion service from a second process: requests per second and latencies.
add_executable(tarnwell-server-bench server_load_bench.cpp)
# cpp-httplib is the bench's HTTP client; the service library brings the JSON library.
pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
target_link_libraries(tarnwell-server-bench PRIVATE tarnwell_server_core tarnwell_server_process PkgConfig::HTTPLIB)
target_compile_definitions(tarnwell-server-bench PRIVATE TARNWELL_SERVER_BINARY="$<TARGET_FILE:tarnwell-server>")
add_dependencies(tarnwell-server-bench tarnwell-server)

# Many idle, slow and streaming connections against the service: latency of another client's GET.
add_executable(tarnwell-server-connections-bench server_connections_bench.cpp)
target_compile_definitions(tarnwell-server-connections-bench PRIVATE
  TARNWELL_SERVER_BINARY="$<TARGET_FILE:tarnwell-server>")
target_link_libraries(tarnwell-server-connections-bench PRIVATE tarnwell_server_process Threads::Threads)
add_dependencies(tarnwell-server-connections-bench tarnwell-server)

# The assistant: built-in provider's first delta and done; the Dify relay's added latency per event.
add_executable(tarnwell-assistant-bench assistant_bench.cpp ${CMAKE_SOURCE_DIR}/tests/server/fake_dify.cpp)
target_include_directories(tarnwell-assistant-bench PRIVATE ${CMAKE_SOURCE_DIR}/tests/server)
target_link_libraries(tarnwell-assistant-bench PRIVATE tarnwell_server_core)

# GET /search over 100,000 tasks: latency by query length and the size of the search indexes.
add_executable(tarnwell-search-bench search_bench.cpp)
target_link_libraries(tarnwell-search-bench PRIVATE tarnwell_server_core PkgConfig::HTTPLIB)

# A registration storm beside another user's sign-in latency, with the registration limit off and on.
add_executable(tarnwell-registration-storm-bench registration_storm_bench.cpp)
target_link_libraries(tarnwell-registration-storm-bench PRIVATE tarnwell_server_core tarnwell_server_process
  PkgConfig::HTTPLIB)
target_compile_definitions(tarnwell-registration-storm-bench PRIVATE TARNWELL_SERVER_BINARY="$<TARGET_FILE:tarnwell-server>")
add_dependencies(tarnwell-registration-storm-bench tarnwell-server)
