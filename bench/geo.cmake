kv_bench(geo LIBS kv_app)
