kv_fuzz_harness(parse_color LIBS kv_core)
