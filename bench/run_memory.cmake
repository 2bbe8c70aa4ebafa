# Resident memory of a whole program over a run: koruvant --headless and
# headless-run, each after 300 and after 1200 frames; it fails when memory
# grows with the frames. Also the whole script of headless-run at 1280x720.
kv_bench(run_memory LIBS kv_core)
add_dependencies(bench_run_memory koruvant headless-run main_package)
target_compile_definitions(bench_run_memory PRIVATE KV_KORUVANT="$<TARGET_FILE:koruvant>"
                           KV_HEADLESS_RUN="$<TARGET_FILE:headless-run>")
