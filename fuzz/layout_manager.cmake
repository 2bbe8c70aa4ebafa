# Quads on the recording fake GL of the test support library, placed by
# layout managers and hit by touches.
if(TARGET kv_test_support)
  kv_fuzz_harness(layout_manager LIBS kv_graphics kv_test_support)
endif()
