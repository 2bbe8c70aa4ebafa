#pragma once
#include "graphics/GraphicsEngine.h"
