# The night sky: the star field rebuilt at a resize, the space cube map, and
# a frame of the sky on the headless Mesa context.
kv_bench(night_sky LIBS kv_app kv_platform)
add_dependencies(bench_night_sky main_package)
target_compile_definitions(bench_night_sky PRIVATE KV_MAIN_DIR="${PROJECT_SOURCE_DIR}/data/main"
                           KV_MAIN_GENERATED_DIR="${KV_MAIN_GENERATED_DIR}")
