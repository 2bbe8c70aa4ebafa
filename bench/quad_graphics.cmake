# Screen quads laid out and drawn on the recording fake GL of the tests.
kv_bench(quad_graphics LIBS kv_graphics)
target_sources(bench_quad_graphics PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/FakeGL.cpp
               ${PROJECT_SOURCE_DIR}/tests/support/ScriptedText.cpp)
target_include_directories(bench_quad_graphics PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
