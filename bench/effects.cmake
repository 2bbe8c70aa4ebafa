# The render effects: the particle element, and the glare manager on the
# recording fake GL (its own CPU time) and on llvmpipe (a whole frame).
kv_bench(effects LIBS kv_app kv_platform)
target_sources(bench_effects PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/FakeGL.cpp
               ${PROJECT_SOURCE_DIR}/tests/support/TestSupport.cpp)
target_include_directories(bench_effects PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
target_compile_definitions(bench_effects PRIVATE KV_MAIN_SOURCE_DIR="${PROJECT_SOURCE_DIR}/data/main"
                           KV_MAIN_GENERATED_DIR="${KV_MAIN_GENERATED_DIR}"
                           KV_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/data")
