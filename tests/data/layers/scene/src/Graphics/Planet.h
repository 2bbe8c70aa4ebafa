#pragma once
// A scene object that reaches the universe's folder above it.
#include "KoruvantWorld.h"
