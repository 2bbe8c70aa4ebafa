# The forest's instance records and passes on the recording fake GL.
kv_bench(forest LIBS kv_app)
target_sources(bench_forest PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/FakeGL.cpp)
target_include_directories(bench_forest PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
add_dependencies(bench_forest main_package)
target_compile_definitions(bench_forest PRIVATE KV_MAIN_DIR="${PROJECT_SOURCE_DIR}/data/main"
                           KV_MAIN_GENERATED_DIR="${KV_MAIN_GENERATED_DIR}")
