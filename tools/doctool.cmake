add_executable(doctool ${CMAKE_CURRENT_LIST_DIR}/doctool.cpp)
target_link_libraries(doctool PRIVATE kv_core)
