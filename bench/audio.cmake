# The Linux audio back end: Ogg Vorbis decoding of the generated music
# beside libvorbisfile's own reader, one refill of a streaming source, and
# the main thread's share of a command.
kv_bench(audio LIBS kv_audio PkgConfig::VORBIS)
add_dependencies(bench_audio main_package)
target_compile_definitions(bench_audio PRIVATE KV_MAIN_GENERATED_DIR="${KV_MAIN_GENERATED_DIR}")
