// The host's loop links the benchmark.
#include "platform/linux/Window.h"
#include "KoruvantUniverse.h"
#include "src/Graphics/Planet.h"
