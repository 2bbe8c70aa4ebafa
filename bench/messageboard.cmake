kv_bench(messageboard LIBS kv_logic)
