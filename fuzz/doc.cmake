kv_fuzz_harness(doc LIBS kv_core)
