kv_fuzz_harness(submit_reply LIBS kv_app)
