// A relative name that reaches up from the GL layer into the graphics layer.
#include "Texture.h"
#include "../graphics/GraphicsEngine.h"
