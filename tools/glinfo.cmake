add_executable(glinfo ${CMAKE_CURRENT_SOURCE_DIR}/glinfo.cpp)
target_link_libraries(glinfo PRIVATE kv_gl kv_platform)
