kv_fuzz_harness(logic_document LIBS kv_logic kv_graphics kv_logic)
