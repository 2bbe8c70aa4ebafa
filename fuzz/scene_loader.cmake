kv_fuzz_harness(scene_loader LIBS kv_app)
