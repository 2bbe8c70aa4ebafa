#pragma once
#include "gl/GLContext.h"
