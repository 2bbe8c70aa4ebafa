add_executable(logicrun ${CMAKE_CURRENT_LIST_DIR}/logicrun.cpp)
# The forwarders count frames as render callbacks of a graphics engine.
target_link_libraries(logicrun PRIVATE kv_graphics)
