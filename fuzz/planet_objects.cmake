kv_fuzz_harness(planet_objects LIBS kv_app)
# The fake planet is the tests' own (a header of the test support).
foreach(t fuzz_planet_objects fuzz_planet_objects_replay)
  if(TARGET ${t})
    target_include_directories(${t} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
  endif()
endforeach()
