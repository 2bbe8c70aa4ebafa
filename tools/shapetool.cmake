add_executable(shapetool ${CMAKE_CURRENT_LIST_DIR}/shapetool.cpp)
# A character's shape file read and animated without GL, over the package
# reader of the host.
target_link_libraries(shapetool PRIVATE kv_app kv_platform)
