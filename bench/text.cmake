kv_bench(text LIBS kv_platform)
target_compile_definitions(bench_text PRIVATE KV_MAIN_PACKAGE="${CMAKE_BINARY_DIR}/main.qvpkg")
add_dependencies(bench_text main_package)
target_include_directories(bench_text PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
