#pragma once
// Meadow: grass over the terrain levels (element "Meadow": "name", "size",
// "grassTexture", "grassNoiseTexture", "grassTextureDim", "shadowmap").
//
// Up to millions of camera-facing grass clumps, each a quad cut out of a
// cell of the grass atlas that sways in a shader-driven wind. start (called
// by MeadowLogic) lays a grid of square patches of at most 16,383 clumps
// over the meadow's extent; the meadow's own worker thread fills the
// patches' vertex and index lists while the main thread keeps drawing and
// only polls a word once a frame. The first animate after the job uploads
// the rest of the patches, reports "Meadow:Ready" through the start's
// callback and grows the grass in over 2 s; teardown shrinks it away over
// 1 s. While the job runs, every frame already sends the patches it has
// filled to their GL buffers and frees their lists, so that the lists of a
// whole meadow (over a gigabyte at ten million clumps) never sit in memory
// beside the driver's copies; the draw counts wait for the end of the job. Clumps stand on the terrain's heights, taken
// once per job from its atomically counted snapshot, so a level switch during the job never frees the heights it reads.
//
// Destroying the meadow stops its worker first: the job looks at the stop
// request between patches and ends early, the worker is joined, and only
// then are the patches freed.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "Mat4f"
#include "RefPtr"
#include "String"
#include "Vec3f"
#include "Vector"
#include "core/LargeBlock.h"
#include "gl/GLBuffer.h"
#include "gl/GLVertexArray.h"
#include "gl/ShaderAttribute.h"
#include "gl/Uniform.h"
#include "graphics/GraphicsObject.h"

class GLContext;
class GraphicsEngine;
class Heightfield;
class ShaderProgram;
class ShadowMap;
class System;
class Terrain;
class Texture;
class Token;
class TreeBuilder;
class WorkerThread;

// One corner of a clump in the vertex buffer: 28 bytes.
struct GrassVertex {
    float x, y, z;  // the clump's ground point ("a_vertex")
    float u, v;     // atlas coordinates ("a_texcoord")
    float sx, sy;   // offsets along the camera's right and up axes ("a_screen")
};
static_assert(sizeof(GrassVertex) == 28, "a grass vertex is 28 bytes in the vertex buffer");

// One square of the meadow's grid with its clumps.
class GrassPatch {
public:
    // Rejected candidates after which a clump that cannot leave the
    // clearing is dropped.
    static constexpr int kMaxPlacementTries = 10000;
    // The most clumps whose four vertices still fit 16-bit indices.
    static constexpr int kMaxClumps = 16383;

    // Creates the GL buffers: main thread only.
    GrassPatch();
    GrassPatch(const GrassPatch&) = delete;
    GrassPatch& operator=(const GrassPatch&) = delete;

    // Appends count clumps (at most kMaxClumps in all) scattered over the
    // patch outside the clearing round the origin, standing on heights (z 0
    // without), with cells of a dim x dim atlas. The lists are sized once
    // for the whole count. Returns the clumps dropped because no candidate
    // left the clearing, logged once per patch; all of them when the lists
    // cannot be had.
    int generateClumps(const Heightfield* heights, int dim, int count);

    // Sends the lists to the GL buffers and frees their memory; the draw
    // count becomes the number of indices sent.
    void upload(GLContext* context);
    // The same, with the draw count left as it is: the number of indices
    // sent is kept in sentIndices until the meadow shows the patch.
    void sendLists(GLContext* context);

    // The rejected candidates after which a clump is dropped.
    int maxPlacementTries = kMaxPlacementTries;
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
    // Filled on the meadow's worker, freed once sent to the GL: large
    // blocks, faulted in 2 MB at a time.
    LargeArray<GrassVertex> vertices;
    LargeArray<uint16_t> indices;
    int drawCount = 0;
    // Indices in the index buffer since sendLists; -1 before.
    int sentIndices = -1;
    GLVertexBuffer vertexBuffer;
    GLIndexBuffer indexBuffer;
    GLVertexArray vertexArray;
};

// A grass program and its inputs; inputs the program lacks stay unset.
class GrassProgram {
public:
    // Null when the program cannot be had (logged by the context).
    static RefPtr<GrassProgram> load(System* system, GLContext* context, const char* name);

    RefPtr<ShaderProgram> program;
    ShaderAttribute aVertex;
    ShaderAttribute aScreen;
    ShaderAttribute aTexcoord;
    Uniform<Mat4f> uViewProj;
    Uniform<Vec3f> uCamVecRight;
    Uniform<Vec3f> uCamVecUp;
    Uniform<int> uSampler;
    Uniform<int> uSamplerNoise;
    Uniform<float> uTime;
    Uniform<float> uWindStrength;
    Uniform<int> uSamplerShadowCube;
    Uniform<Vec3f> uLightPos;
    Uniform<Vec3f> uLightCol;
    Uniform<Vec3f> uSkyLightCol;
    Uniform<Vec3f> uAmbSkyPointFactors;
};

class Meadow : public AnimatedGraphicsObject {
public:
    enum FadeState { Hidden = 0, Preparing = 1, FadingIn = 2, Shown = 3, FadingOut = 4 };
    enum PrepareState { Idle = 0, CreatePatches = 1, PostJob = 2, AwaitJob = 3, Ready = 4 };
    typedef std::function<void(const String&)> ReadyCallback;

    Meadow();
    ~Meadow() override;
    Meadow(const Meadow&) = delete;
    Meadow& operator=(const Meadow&) = delete;

    void render(RenderInfo& info) override;
    int initialize(System* system, GLContext* context, GraphicsEngine* engine, TreeVisitor& visitor,
                   bool flag) override;
    void animate(float dt) override;
    int serialize(TreeBuilder& builder);
    int deSerialize(TreeVisitor& visitor, bool flag);

    // Patches per side for a clump count: no patch holds more than
    // GrassPatch::kMaxClumps.
    static int patchesPerSideFor(int clumps);

    // Begins a new meadow of clumps over a square of side extent, centred on
    // the origin. Asked while a meadow is still preparing, fading or shown,
    // it is kept (the latest one) and runs as soon as that meadow has faded
    // out, which a start asked of a shown meadow begins: a long frame that
    // carries the level script past a fade still reaches the next meadow.
    void start(Terrain* ground, int clumpCount, ReadyCallback callback, const Vec3f& ambient, bool useShadowProgram,
               float side);
    // Shown -> FadingOut; FadingIn -> FadingOut from the height reached;
    // while preparing, the meadow fades out as soon as it is ready; nothing
    // when hidden or already fading out.
    void teardown();
    // One step of the preparation; true asks for another step at once.
    bool prepare();
    // The job's body: fills the patches row by row with heights sampled from
    // the snapshot (null: z 0). stopped is asked between patches; when it
    // answers true the rest of the patches stay empty.
    void generatePatches(const Heightfield* heights, const std::function<bool()>& stopped);

    float durations[5] = {0.0f, 0.0f, 2.0f, 0.0f, 1.0f};
    int fadeState = Hidden;
    float timeInState = 0.0f;
    GraphicsEngine* engine = nullptr;
    int prepareState = Idle;
    float extent = 0.0f;
    float patchSize = 0.0f;
    int patchesPerSide = 0;
    int clumps = 0;
    Terrain* terrain = nullptr;
    Vector<RefPtr<GrassPatch>, 10> patches;
    RefPtr<GrassProgram> grassProgram;
    RefPtr<GrassProgram> shadowProgram;
    RefPtr<GrassProgram> activeProgram;
    RefPtr<GrassProgram> chosenProgram;
    RefPtr<Texture> grassTexture;
    RefPtr<Texture> noiseTexture;
    std::unique_ptr<WorkerThread> worker;
    // -1 from the post of a job until its results are taken, else 0; the
    // job's exchange to 0 is its last act and orders its writes before the
    // main thread's reads.
    std::atomic<int32_t> jobWord{0};
    // Patches the job has filled, a prefix of the list in its order: the job
    // stores the count after each patch (release) and no longer touches the
    // patches below it, which the main thread may then send (acquire).
    std::atomic<int32_t> patchesFilled{0};
    // Patches of the running job already sent to their GL buffers.
    int patchesSent = 0;
    ReadyCallback readyCallback;
    // A start asked while the meadow was not hidden, and a teardown asked
    // while it was preparing.
    struct PendingStart {
        Terrain* ground = nullptr;
        int clumps = 0;
        ReadyCallback callback;
        Vec3f ambient{0.0f, 0.0f, 0.0f};
        bool useShadowProgram = false;
        float side = 0.0f;
    };
    std::unique_ptr<PendingStart> pendingStart;
    bool teardownPending = false;
    float clock = 0.0f;
    float size = 1.0f;
    String grassTextureName;
    int grassTextureDim = 1;
    String grassNoiseTextureName;
    String shadowmapName;
    ShadowMap* shadowMap = nullptr;
    Vec3f ambientOffset{0.0f, 0.0f, 0.0f};
    GLContext* context = nullptr;
    Vector<RefPtr<Token>, 10> tokens;
    // Called on the worker after each filled patch with its index, when set
    // (tests and benchmarks watch the job's progress through it).
    std::function<void(int)> afterPatch;

private:
    void takeResults();
    // Sends the patches the job has filled since the last call.
    void sendFilledPatches();
};
