kv_fuzz_harness(png_image LIBS kv_system)
