kv_fuzz_harness(zlib_image LIBS kv_system)
