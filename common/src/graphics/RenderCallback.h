#pragma once
// The render-callback interface lives in the logic layer, whose objects count
// frames with it; graphics code includes it from here as well.
#include "Logic/RenderCallback.h"
