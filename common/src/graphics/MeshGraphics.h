#pragma once
// MeshGraphics: a mesh scene object. What the graphics engine needs of it:
// the per-frame preparation of meshes given to addPreRenderMesh, and the
// bounds and rotation that place a glowing mesh's reflector blob. The mesh
// loader and drawing build the rest on this.
#include "Vec3f"
#include "Vec4f"
#include "graphics/GraphicsBase.h"
#include "graphics/IGlareObstructor.h"
#include "graphics/IGlareRenderer.h"

class MeshGraphics : public GraphicsBase, public IGlareRenderer, public IGlareObstructor {
public:
    ~MeshGraphics() override {}

    // Chooses the shaders the mesh draws with this frame.
    virtual void prepare(GLContext* context, GraphicsEngine* engine) = 0;

    // Extent of the mesh from its centre, per axis.
    Vec3f bounds;
    // Axis x, y, z and angle in degrees.
    Vec4f rotation{1.0f, 0.0f, 0.0f, 0.0f};
};
