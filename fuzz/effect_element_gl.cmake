# On a real headless context: the host's EGL context and the benchmark's sky.
kv_fuzz_harness(effect_element_gl LIBS kv_app kv_platform)
