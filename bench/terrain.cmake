# The fractal terrain: generation, the patch-mesh build, height queries and
# the main thread's upload step on the headless Mesa context.
kv_bench(terrain LIBS kv_app kv_platform)
