add_executable(scenecheck ${CMAKE_CURRENT_LIST_DIR}/scenecheck.cpp)
# The scene loaders and every scene object type, on the host's headless GL.
target_link_libraries(scenecheck PRIVATE kv_app kv_platform)
