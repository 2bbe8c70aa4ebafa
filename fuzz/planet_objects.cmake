kv_fuzz_harness(planet_objects LIBS kv_app)
