# The level analyzer's replay: the shipped level script and a script that
# never ends (the whole step budget).
kv_bench(level_analyzer LIBS kv_app kv_platform)
target_sources(bench_level_analyzer PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/LevelScript.cpp)
target_include_directories(bench_level_analyzer PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
target_compile_definitions(bench_level_analyzer PRIVATE KV_MAIN_PACKAGE="${CMAKE_BINARY_DIR}/main.qvpkg")
add_dependencies(bench_level_analyzer main_package)
