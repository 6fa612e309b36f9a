# Load on the companion service from a second process: requests per second and latencies.
add_executable(tarnwell-server-bench server_load_bench.cpp)
# The service library brings the HTTP client and JSON library it was built with.
target_link_libraries(tarnwell-server-bench PRIVATE tarnwell_server_core)
target_compile_definitions(tarnwell-server-bench PRIVATE TARNWELL_SERVER_BINARY="$<TARGET_FILE:tarnwell-server>")
add_dependencies(tarnwell-server-bench tarnwell-server)

# GET /search over 100,000 tasks: latency by query length and the size of the search indexes.
add_executable(tarnwell-search-bench search_bench.cpp)
target_link_libraries(tarnwell-search-bench PRIVATE tarnwell_server_core)
