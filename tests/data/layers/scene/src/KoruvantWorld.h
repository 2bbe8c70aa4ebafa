#pragma once
#include "Graphics/Planet.h"
