# The meadow's grass generation on its worker, the main thread's poll while
# it runs and the upload step, on the recording fake GL.
kv_bench(meadow LIBS kv_app)
target_sources(bench_meadow PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/FakeGL.cpp)
target_include_directories(bench_meadow PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
