add_executable(pkgtool ${CMAKE_CURRENT_LIST_DIR}/pkgtool.cpp)
target_link_libraries(pkgtool PRIVATE kv_system)
