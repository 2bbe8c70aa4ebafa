#pragma once
#include "core/Reaching.h"
