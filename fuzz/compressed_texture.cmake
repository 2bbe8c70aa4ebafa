kv_fuzz_harness(compressed_texture LIBS kv_gl)
