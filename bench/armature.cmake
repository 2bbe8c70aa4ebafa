# The character's armature: skinning matrices per step of a 64-bone armature
# with three running actions, and of the shipped character.
kv_bench(armature LIBS kv_app)
add_dependencies(bench_armature main_package)
target_compile_definitions(bench_armature PRIVATE KV_MAIN_DIR="${PROJECT_SOURCE_DIR}/data/main"
                           KV_MAIN_GENERATED_DIR="${KV_MAIN_GENERATED_DIR}")
