# The planet: the worker's generation of the classic renderer's meshes and
# the main thread's stepped upload on the headless Mesa context.
kv_bench(planet LIBS kv_app kv_platform)
add_dependencies(bench_planet main_package)
target_compile_definitions(bench_planet PRIVATE KV_MAIN_DIR="${PROJECT_SOURCE_DIR}/data/main"
                           KV_MAIN_GENERATED_DIR="${KV_MAIN_GENERATED_DIR}")
