# The universe's frame over the main package's level on a headless context.
kv_bench(universe LIBS kv_app kv_platform)
target_compile_definitions(bench_universe PRIVATE KV_MAIN_PACKAGE="${CMAKE_BINARY_DIR}/main.qvpkg")
add_dependencies(bench_universe main_package)
