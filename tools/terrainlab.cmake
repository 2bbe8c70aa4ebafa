add_executable(terrainlab ${CMAKE_CURRENT_LIST_DIR}/terrainlab.cpp)
# A terrain level built without GL: its heights, patches and memory, a
# height query, the baked height texture and a shaded relief as PNG.
target_link_libraries(terrainlab PRIVATE kv_app PNG::PNG)
