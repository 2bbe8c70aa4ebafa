#pragma once
// CubeMap: a dynamic reflection cube map, a graphics object registered with
// the engine under its name. A mesh whose "tovi_dynamic_cubemap" names it
// finds it by that name, keeps the pointer (the cube map outlives the mesh)
// and binds the cube texture it currently shows. The render effects build
// the renderer on this base.
#include "gl/GLDefs.h"
#include "graphics/GraphicsBase.h"
#include "graphics/RenderCallback.h"

class CubeMap : public GraphicsBase, public RenderCallback {
public:
    ~CubeMap() override {}

    // GL name of the cube texture shown now (bound as GL_TEXTURE_CUBE_MAP).
    virtual GLuint currentTexture() = 0;
};
