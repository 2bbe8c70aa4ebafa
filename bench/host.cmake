# The host's own work per frame and its CPU use while pacing at 60 Hz.
kv_bench(host LIBS kv_host)
