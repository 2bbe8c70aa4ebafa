// A project-rooted name: only the host's loop links the benchmark.
#include "platform/linux/Window.h"
#include "src/KoruvantUniverse.h"
