#pragma once
#include "Graphics/Planet.h"
#include "common/src/core/Log.h"
