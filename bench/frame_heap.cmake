# Heap traffic of steady frames: brk and mmap calls and minor page faults
# over 300 frames of sub-levels 100, 200, 400 and 500 at 1280x720.
kv_bench(frame_heap LIBS kv_app kv_platform)
target_compile_definitions(bench_frame_heap PRIVATE KV_MAIN_PACKAGE="${CMAKE_BINARY_DIR}/main.qvpkg")
add_dependencies(bench_frame_heap main_package)
