# The deferred engine's frame: its own CPU part on the recording fake GL,
# and whole frames on the headless Mesa context.
kv_bench(deferred_engine LIBS kv_graphics kv_platform)
target_sources(bench_deferred_engine PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/FakeGL.cpp)
target_include_directories(bench_deferred_engine PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
target_compile_definitions(bench_deferred_engine PRIVATE KV_MAIN_DIR="${PROJECT_SOURCE_DIR}/data/main"
                           KV_MAIN_GENERATED_DIR="${KV_MAIN_GENERATED_DIR}")
