# Start-up to the first frames of a fresh process on a headless context.
kv_bench(startup LIBS kv_app kv_platform)
target_compile_definitions(bench_startup PRIVATE KV_MAIN_PACKAGE="${CMAKE_BINARY_DIR}/main.qvpkg")
add_dependencies(bench_startup main_package)
