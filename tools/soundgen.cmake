# The interface's sounds: synthesised effects, the spoken game-over line
# and the music loops in Ogg Vorbis (through the audio layer's writer).
add_executable(soundgen ${CMAKE_CURRENT_LIST_DIR}/soundgen.cpp
                        ${PROJECT_SOURCE_DIR}/common/src/openal/OggVorbisWriter.cpp)
target_include_directories(soundgen PRIVATE ${PROJECT_SOURCE_DIR}/common/src)
target_link_libraries(soundgen PRIVATE PkgConfig::VORBIS)
