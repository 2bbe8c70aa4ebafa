kv_bench(resource_store LIBS kv_system)
