# The engine's frame on the recording fake GL of the tests.
kv_bench(graphics_engine LIBS kv_graphics)
target_sources(bench_graphics_engine PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/FakeGL.cpp)
target_include_directories(bench_graphics_engine PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
