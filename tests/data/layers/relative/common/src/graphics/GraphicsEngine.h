#pragma once
#include "../gl/Texture.h"
