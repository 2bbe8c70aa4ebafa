kv_bench(core LIBS kv_core)
