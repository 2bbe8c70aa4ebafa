# The loopback server of the tests answers the benchmark's requests.
kv_bench(http LIBS kv_platform)
target_sources(bench_http PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/LoopbackHttpServer.cpp)
target_include_directories(bench_http PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
