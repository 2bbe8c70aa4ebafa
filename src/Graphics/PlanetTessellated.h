#pragma once
// PlanetTessellated: the planet renderer for GL 4 with tessellation. It
// keeps a coarse, undisplaced icosphere (4 subdivisions, one batch) on the
// GPU and draws it as triangle patches; the programs' tessellation stages
// refine the patches by the span limits and levels of a fixed table and
// displace them with the planet's noise cube. It is ready at once: nothing
// is generated or uploaded in steps. It has no glare-obstructor or shadow
// pass and counts no draws.
//
// The channel passes keep one vertex-array object per program, since each
// five-stage program may place the attributes differently.
#include "Graphics/Geo.h"
#include "Graphics/PlanetPrograms.h"
#include "HashMap"
#include "RefPtr"
#include "Vec4f"
#include "gl/GLVertexArray.h"

class GLContext;
class GraphicsEngine;
class PlanetParams;
class PlanetTessProgramBinding;
class RenderInfo;
class System;

class PlanetTessellated final : public PlanetPrograms {
public:
    PlanetTessellated();
    ~PlanetTessellated();
    PlanetTessellated(const PlanetTessellated&) = delete;
    PlanetTessellated& operator=(const PlanetTessellated&) = delete;

    // Builds the programs and both meshes, uploads them and reads the
    // context's largest tessellation level (logged); 0.
    int initialize(System* system, GLContext* context, GraphicsEngine* engine, RefPtr<PlanetParams> params);
    // The span limits and levels of the table row of that level (1, 4, 8,
    // 16, 32 or 64); any other level logs and takes the row of 1.
    void setMaxTessellation(int level);
    void renderSurface(RenderInfo& info);
    void renderOcean(RenderInfo& info);

    int maxTessLevel = 0;
    RefPtr<PlanetParams> params;
    Vec4f tessSpanLimits{0.0f, 0.0f, 0.0f, 0.0f};
    Vec4f tessSpanValues{0.0f, 0.0f, 0.0f, 0.0f};
    RefPtr<Geo> surfaceMesh;
    RefPtr<Geo> oceanMesh;
    HashMap<const PlanetTessProgramBinding*, RefPtr<GLVertexArray>> surfaceVertexArrays;
    HashMap<const PlanetTessProgramBinding*, RefPtr<GLVertexArray>> oceanVertexArrays;
    GLContext* context = nullptr;

private:
    void draw(RenderInfo& info, const RefPtr<Geo>& mesh, const RefPtr<PlanetTessProgramBinding>& program, bool ocean,
              bool blended, bool forward, HashMap<const PlanetTessProgramBinding*, RefPtr<GLVertexArray>>* arrays);
    void channel(RenderInfo& info, const RefPtr<PlanetTessProgramBinding>& surface,
                 const RefPtr<PlanetTessProgramBinding>& ocean, bool blendOcean) override;
};
