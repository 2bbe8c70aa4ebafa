kv_fuzz_harness(mesh_element LIBS kv_graphics)
