kv_fuzz_harness(score_list LIBS kv_app)
