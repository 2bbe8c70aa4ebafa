#pragma once
// The System of the GL tests lives in the shared test support (tests/support).
#include "../support/GLTestSystem.h"
