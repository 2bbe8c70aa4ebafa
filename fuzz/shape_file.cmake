kv_fuzz_harness(shape_file LIBS kv_app)
