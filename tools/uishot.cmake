add_executable(uishot ${CMAKE_CURRENT_LIST_DIR}/uishot.cpp)
target_link_libraries(uishot PRIVATE kv_app kv_platform)
