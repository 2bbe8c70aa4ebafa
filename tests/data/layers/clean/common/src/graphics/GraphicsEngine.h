#pragma once
#include <core/Log.h>
#include "gl/GLContext.h"
