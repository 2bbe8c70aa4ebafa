kv_fuzz_harness(universe_input LIBS kv_app kv_platform)
