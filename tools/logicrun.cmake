add_executable(logicrun ${CMAKE_CURRENT_LIST_DIR}/logicrun.cpp)
# The forwarders count frames as render callbacks of a graphics engine.
# The analyzer mode replays level scripts from a package through the host.
target_link_libraries(logicrun PRIVATE kv_graphics kv_app kv_platform)
