// The host's loop links the benchmark.
#include "KoruvantUniverse.h"
#include "platform/linux/Window.h"
#include "src/Graphics/Planet.h"
