#pragma once
#include "../core/Log.h"
