# The deferred planet level: the oak's, electric mesh's and orbs' own CPU
# per frame on the recording fake GL, and the level's whole frame on the
# headless Mesa context.
kv_bench(deferred_planet LIBS kv_app kv_platform)
target_sources(bench_deferred_planet PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/FakeGL.cpp)
target_include_directories(bench_deferred_planet PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
add_dependencies(bench_deferred_planet main_package)
target_compile_definitions(bench_deferred_planet PRIVATE KV_MAIN_DIR="${PROJECT_SOURCE_DIR}/data/main"
                           KV_MAIN_GENERATED_DIR="${KV_MAIN_GENERATED_DIR}"
                           KV_MAIN_PACKAGE="${CMAKE_BINARY_DIR}/main.qvpkg")
