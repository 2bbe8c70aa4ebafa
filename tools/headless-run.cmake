add_executable(headless-run ${CMAKE_CURRENT_LIST_DIR}/headless-run.cpp)
# The whole benchmark on the host's headless GL, drawing into a framebuffer
# object; the built main package is its default.
target_link_libraries(headless-run PRIVATE kv_host)
target_compile_definitions(headless-run PRIVATE KV_DEFAULT_PACKAGE="${CMAKE_BINARY_DIR}/main.qvpkg")
add_dependencies(headless-run main_package)
