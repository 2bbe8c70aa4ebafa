# The HUD's batches on the recording fake GL of the tests.
kv_bench(hud LIBS kv_app)
target_sources(bench_hud PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/FakeGL.cpp)
target_include_directories(bench_hud PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
