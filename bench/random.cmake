kv_bench(random LIBS kv_core)
