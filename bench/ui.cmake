# The score list's rebuild of its rows and a page scroller's step; neither
# reaches GL.
kv_bench(ui LIBS kv_app)
target_compile_definitions(bench_ui PRIVATE KV_MAIN_DIR="${PROJECT_SOURCE_DIR}/data/main"
                           KV_MAIN_GENERATED_DIR="${KV_MAIN_GENERATED_DIR}")
