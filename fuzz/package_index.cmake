kv_fuzz_harness(package_index LIBS kv_system)
