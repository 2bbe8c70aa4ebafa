// The host links the GL layer, not the graphics engine: the check must refuse
// this include although the host sits above every layer.
#include "gl/GLContext.h"
#include "graphics/GraphicsEngine.h"
