# The interface's sounds: synthesised effects, the spoken game-over line
# and the music loops in Ogg Vorbis.
add_executable(soundgen ${CMAKE_CURRENT_LIST_DIR}/soundgen.cpp)
target_link_libraries(soundgen PRIVATE PkgConfig::VORBIS)
