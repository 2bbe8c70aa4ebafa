#pragma once
// A core header that reaches up into the graphics layer: the layer check
// must refuse it.
#include "graphics/Drawing.h"
