# The layout manager's build and frame pass and QuadGraphics touch dispatch;
# none of them reaches GL.
kv_bench(layout LIBS kv_graphics)
