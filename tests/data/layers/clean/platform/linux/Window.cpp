#include "platform/linux/Window.h"
#include "gl/GLContext.h"
