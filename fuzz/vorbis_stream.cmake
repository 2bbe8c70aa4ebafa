kv_fuzz_harness(vorbis_stream LIBS kv_audio)
