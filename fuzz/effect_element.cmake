kv_fuzz_harness(effect_element LIBS kv_app)
