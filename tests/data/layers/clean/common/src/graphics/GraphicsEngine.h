#pragma once
#include "gl/GLContext.h"
#include <core/Log.h>
