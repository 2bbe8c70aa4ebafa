# kv_layer(name DIRS dir... | FILES file... LIBS lib... [ROOTS root...] [EXCLUDE file...])
# Builds every .cpp below the given folders (not recursing into another
# layer's folder, and leaving out the EXCLUDE'd file names, which another
# layer builds) or the given FILES into one static library. Its include roots
# are the common ones (common/include, common/src) and the extra ROOTS given
# (src for the application and above), passed on to whatever links it: a
# layer sees no root of a layer above it. DIRS go from the lowest folder up.
# The layer is recorded for the include check (cmake/CheckLayerIncludes.cmake,
# given the table kv_write_layer_table writes): a file may include its own
# folder, the folders listed before it and the layers its library links,
# directly or through another layer; the headers of FILES (same name, .h)
# belong to the FILES' layer.
function(kv_layer name)
  cmake_parse_arguments(L "" "" "DIRS;FILES;LIBS;ROOTS;EXCLUDE" ${ARGN})
  set(roots ${PROJECT_SOURCE_DIR}/common/include ${PROJECT_SOURCE_DIR}/common/src)
  foreach(r ${L_ROOTS})
    list(APPEND roots ${PROJECT_SOURCE_DIR}/${r})
  endforeach()
  set(srcs)
  foreach(d ${L_DIRS})
    file(GLOB s CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${d}/*.cpp)
    foreach(x ${L_EXCLUDE})
      list(REMOVE_ITEM s ${PROJECT_SOURCE_DIR}/${d}/${x})
    endforeach()
    list(APPEND srcs ${s})
  endforeach()
  foreach(f ${L_FILES})
    list(APPEND srcs ${PROJECT_SOURCE_DIR}/${f})
  endforeach()
  if(srcs)
    add_library(${name} STATIC ${srcs})
    target_include_directories(${name} PUBLIC ${roots})
    target_link_libraries(${name} PUBLIC ${L_LIBS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${roots})
    target_link_libraries(${name} INTERFACE ${L_LIBS})
  endif()
  set_property(GLOBAL APPEND PROPERTY KV_LAYERS ${name})
  set_property(GLOBAL PROPERTY KV_LAYER_${name}_DIRS ${L_DIRS})
  set_property(GLOBAL PROPERTY KV_LAYER_${name}_FILES ${L_FILES})
  set_property(GLOBAL PROPERTY KV_LAYER_${name}_LIBS ${L_LIBS})
  set_property(GLOBAL APPEND PROPERTY KV_LAYER_ROOTS ${L_ROOTS})
endfunction()

# kv_write_layer_table(file): writes the layers recorded by kv_layer as a
# table for cmake/CheckLayerIncludes.cmake: each layer's folders (lowest
# first), its own files, and every layer it links, directly or through
# another layer; and the include roots, in the compiler's order.
function(kv_write_layer_table file)
  get_property(layers GLOBAL PROPERTY KV_LAYERS)
  get_property(extra GLOBAL PROPERTY KV_LAYER_ROOTS)
  set(roots common/include common/src ${extra})
  list(REMOVE_DUPLICATES roots)
  set(out "# Written by kv_write_layer_table (cmake/Koruvant.cmake).\n")
  string(APPEND out "set(kv_layers ${layers})\nset(kv_roots ${roots})\n")
  foreach(l ${layers})
    get_property(dirs GLOBAL PROPERTY KV_LAYER_${l}_DIRS)
    get_property(files GLOBAL PROPERTY KV_LAYER_${l}_FILES)
    # The layers it reaches through its links.
    set(reach)
    get_property(todo GLOBAL PROPERTY KV_LAYER_${l}_LIBS)
    while(todo)
      list(POP_FRONT todo lib)
      if(lib IN_LIST layers AND NOT lib IN_LIST reach)
        list(APPEND reach ${lib})
        get_property(more GLOBAL PROPERTY KV_LAYER_${lib}_LIBS)
        list(APPEND todo ${more})
      endif()
    endwhile()
    string(APPEND out "set(${l}_dirs ${dirs})\nset(${l}_files ${files})\nset(${l}_links ${reach})\n")
  endforeach()
  file(CONFIGURE OUTPUT ${file} CONTENT "${out}" @ONLY)
endfunction()

# kv_test_dir(folder LIBS lib... [SUPPORT lib...])
# One test program per test folder, every *_test.cpp in it, linked with the
# libraries it tests and the parts of the test support it names (all of
# kv_test_support when none are named); each test case
# becomes its own CTest entry. Tests that need a real GL context
# (*_gl_test.cpp) go into a second program, tests_<folder>_gl, registered once
# per GL variant (KV_GL_VARIANT): the shared EGL fixture sets that variant's
# Mesa overrides before EGL starts, so each variant runs in its own process.
function(kv_test_dir folder)
  cmake_parse_arguments(T "" "" "LIBS;SUPPORT" ${ARGN})
  if(NOT T_SUPPORT)
    set(T_SUPPORT kv_test_support)
  endif()
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*_test.cpp)
  file(GLOB gl_srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*_gl_test.cpp)
  if(gl_srcs)
    list(REMOVE_ITEM srcs ${gl_srcs})
  endif()
  if(srcs)
    set(exe tests_${folder})
    add_executable(${exe} ${srcs})
    target_link_libraries(${exe} PRIVATE ${T_LIBS} ${T_SUPPORT} GTest::gtest GTest::gmock GTest::gtest_main)
    gtest_discover_tests(${exe}
      DISCOVERY_MODE PRE_TEST
      TEST_PREFIX "${folder}."
      PROPERTIES ENVIRONMENT "ALSOFT_DRIVERS=null;KV_TEST_DATA=${CMAKE_CURRENT_SOURCE_DIR}/data")
  endif()
  if(gl_srcs)
    set(exe tests_${folder}_gl)
    add_executable(${exe} ${gl_srcs})
    # Only the real-GL programs link the headless fixture, and with it EGL.
    target_link_libraries(${exe} PRIVATE ${T_LIBS} ${T_SUPPORT} kv_test_egl GTest::gtest GTest::gmock GTest::gtest_main)
    # The variants and their overrides are listed in tests/support/GLVariant.h.
    foreach(variant core45 core32 legacy21 notess)
      gtest_discover_tests(${exe}
        DISCOVERY_MODE PRE_TEST
        TEST_PREFIX "${folder}.${variant}."
        TEST_LIST ${exe}_${variant}_tests
        PROPERTIES ENVIRONMENT "KV_GL_VARIANT=${variant}" ENVIRONMENT_MODIFICATION "ALSOFT_DRIVERS=set:null"
                   # Whole runs of the main package share the machine's cores
                   # with every other GL test: a bound above the runner's
                   # default (600 s), so that a loaded machine is not a failure.
                   TIMEOUT 2600)
    endforeach()
  endif()
endfunction()
