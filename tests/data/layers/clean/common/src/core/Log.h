#pragma once
#include "Vector"
