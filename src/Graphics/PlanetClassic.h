#pragma once
// PlanetClassic: the planet renderer that draws finely subdivided icosphere
// meshes built and displaced on the processor: the surface, the ocean and
// a coarser surface for the glare obstructor, each cut into one batch per
// face of the base icosahedron so that batches facing away or outside the
// frustum are skipped.
//
// The planet constructs it, calls initialize (programs) and setCubeMap, runs
// generate on its worker thread and then uploadStep once per frame until it
// answers true; only then is any pass called.
//
// The programs place their attributes as their linker chose, so every
// (batch, program) pair keeps its own vertex-array object.
#include <functional>
#include <map>
#include <utility>

#include "Graphics/Geo.h"
#include "Graphics/PlanetPrograms.h"
#include "RefPtr"
#include "gl/GLDefs.h"
#include "gl/GLVertexArray.h"

class CubeMap;
class GLContext;
class GLPipelineState;
class GraphicsEngine;
class PlanetParams;
class PlanetTessProgramBinding;
class RenderInfo;
class System;

class PlanetClassic final : public PlanetPrograms {
public:
    // Bytes one uploadStep moves at most.
    static const int kUploadSlice = 0x100000;

    // The subdivision counts of the surface, ocean and obstructor meshes.
    explicit PlanetClassic(int surfaceSubdivisions = 8, int oceanSubdivisions = 6, int obstructorSubdivisions = 6);
    ~PlanetClassic();
    PlanetClassic(const PlanetClassic&) = delete;
    PlanetClassic& operator=(const PlanetClassic&) = delete;

    // Keeps the context and the shared data and builds the programs; 0.
    int initialize(System* system, GLContext* context, GraphicsEngine* engine, RefPtr<PlanetParams> params);
    void setCubeMap(CubeMap* map) { cubeMap = map; }
    // Builds the three meshes in memory, then calls done. Worker thread; no
    // GL.
    void generate(const std::function<void()>& done);
    // Moves the next piece of at most kUploadSlice bytes; true once every
    // mesh is on the GPU.
    bool uploadStep();
    void renderSurface(RenderInfo& info);
    void renderOcean(RenderInfo& info);
    void renderObstructor(RenderInfo& info);
    void renderShadow(RenderInfo& info);

    // Whether a batch is drawn for the frame: not facing away (a dot
    // product of the view and facing directions of at most 0.125) and, when
    // it knows its corners, one of them not outside the frustum.
    static bool batchVisible(const GeoBuffer& batch, RenderInfo& info, float radius);

    RefPtr<PlanetParams> params;
    RefPtr<Geo> surfaceMesh;
    RefPtr<Geo> oceanMesh;
    RefPtr<Geo> obstructorMesh;
    GLContext* context = nullptr;
    bool ready = false;
    RefPtr<PlanetTessProgramBinding> blackProgram;
    CubeMap* cubeMap = nullptr;
    int surfaceSubdivisions;
    int oceanSubdivisions;
    int obstructorSubdivisions;

private:
    enum Blend { kNoBlend, kConstantAlpha, kSourceAlpha };
    enum Samplers { kNoSamplers, kSurfaceSamplers, kOceanSamplers };
    void drawMesh(RenderInfo& info, const RefPtr<Geo>& mesh, const RefPtr<PlanetTessProgramBinding>& program,
                  float scale, Blend blend, Samplers samplers, const char* label);
    void surfaceWith(RenderInfo& info, const RefPtr<Geo>& mesh, const RefPtr<PlanetTessProgramBinding>& program);
    void oceanWith(RenderInfo& info, const RefPtr<PlanetTessProgramBinding>& program, bool blended);
    void channel(RenderInfo& info, const RefPtr<PlanetTessProgramBinding>& surface,
                 const RefPtr<PlanetTessProgramBinding>& ocean, bool blendOcean) override;
    GLVertexArray& vertexArrayOf(const GeoBuffer* batch, const PlanetTessProgramBinding* program);

    std::map<std::pair<const GeoBuffer*, const PlanetTessProgramBinding*>, RefPtr<GLVertexArray>> vertexArrays;
};
