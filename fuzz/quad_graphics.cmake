# Drawn on the recording fake GL of the test support library.
if(TARGET kv_test_support)
  kv_fuzz_harness(quad_graphics LIBS kv_graphics kv_test_support)
endif()
