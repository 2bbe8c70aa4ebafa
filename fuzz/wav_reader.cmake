kv_fuzz_harness(wav_reader LIBS kv_audio)
