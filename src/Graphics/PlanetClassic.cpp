/*
 * Draws the planet's three processor-built meshes through one routine, drawMesh, which every pass
 * calls with its own mesh, program, scale, blend mode and sampler set. initialize builds the
 * channel programs and the black program, generate fills the meshes without GL, and uploadStep
 * moves them to the GPU piece by piece. A pass then walks the mesh's batches, drops those
 * batchVisible rejects and draws the rest through a vertex-array object cached per batch and
 * program. The shared params supply the radius, ocean colour, textures and transition phase on
 * every draw, and a pass does nothing while params or the context is unset.
 */
#include "Graphics/PlanetClassic.h"

#include "Graphics/GeoGen.h"
#include "Graphics/PlanetParams.h"
#include "Graphics/PlanetPrograms.h"
#include "gl/GLContext.h"
#include "gl/GLFunctions.h"
#include "gl/GLPipelineState.h"
#include "graphics/CubeMap.h"
#include "graphics/PlanetTessProgramBinding.h"
#include "graphics/RenderInfo.h"
#include "graphics/VertexDraw.h"

namespace {

// Position and normal.
const int kLayoutFlags = 3;

}  // namespace

PlanetClassic::PlanetClassic(int surface, int ocean, int obstructor)
    : surfaceSubdivisions(surface), oceanSubdivisions(ocean), obstructorSubdivisions(obstructor) {}

PlanetClassic::~PlanetClassic() { vertexArrays.clear(); }

int PlanetClassic::initialize(System* system, GLContext* glContext, GraphicsEngine*, RefPtr<PlanetParams> shared) {
    // Set before build because the program factory below reads context through this when it is
    // called.
    context = glContext;
    params = shared;
    // Each channel program: the family's vertex stage and the channel's
    // fragment stage.
    build(system, context, String("planet_classic"), String("planet_classic_ocean"),
          [system, this](const String& vertex, const String& fragment) {
              return RefPtr<PlanetTessProgramBinding>(new PlanetTessProgramBinding(system, context, vertex, fragment));
          });
    // A single-stage program, used by the obstructor and shadow passes to draw the mesh in black.
    blackProgram =
        RefPtr<PlanetTessProgramBinding>(new PlanetTessProgramBinding(system, context, String("black_vec3")));
    return 0;
}

void PlanetClassic::generate(const std::function<void()>& done) {
    RefPtr<VertexConfig> layout(new VertexConfig(kLayoutFlags));
    // Without shared params the two noised meshes get an empty noise reference.
    RefPtr<PlanetNoiseTexture3d> noise = params ? params->noiseTexture : RefPtr<PlanetNoiseTexture3d>();
    surfaceMesh = GeoGen::mkNoisedSmoothIcos(layout, unsigned(surfaceSubdivisions), noise, params, true);
    oceanMesh = GeoGen::mkSmoothIcos(layout, unsigned(oceanSubdivisions), true);
    obstructorMesh = GeoGen::mkNoisedSmoothIcos(layout, unsigned(obstructorSubdivisions), noise, params, true);
    // An empty function is skipped, so done is optional.
    if (done) done();
}

// Meshes upload strictly in order: while the surface still has pieces left, the ocean and
// obstructor are not touched. A null mesh counts as finished. Once all three report done, ready
// latches and later calls return at once.
bool PlanetClassic::uploadStep() {
    if (ready) return true;
    for (RefPtr<Geo>* mesh : {&surfaceMesh, &oceanMesh, &obstructorMesh}) {
        if (*mesh && !(*mesh)->uploadIncremental(context, kUploadSlice)) return false;
    }
    ready = true;
    return true;
}

// Example: view direction (0, 0, 1) and a batch centred at (0, 0, 2) give a dot product of 1, so
// the batch is dropped. A centre at (0, 0, -1) gives -1 and moves on to the corner test.
bool PlanetClassic::batchVisible(const GeoBuffer& batch, RenderInfo& info, float radius) {
    Vec3f v = normalize(info.viewDir());
    Vec3f n = normalize(batch.boundCentre);
    if (dot(v, n) > 0.125f) return false;
    if (!batch.hasCorners) return true;
    for (const Vec3f& corner : batch.corners)
        if (info.sphereInFrustum(corner * radius, 0.0f) != 0) return true;
    return false;
}

GLVertexArray& PlanetClassic::vertexArrayOf(const GeoBuffer* batch, const PlanetTessProgramBinding* program) {
    // operator[] inserts an empty entry on the first lookup of a pair. The object is then made
    // once and reused every later frame for that batch and program.
    RefPtr<GLVertexArray>& slot = vertexArrays[std::make_pair(batch, program)];
    if (!slot) slot = RefPtr<GLVertexArray>(new GLVertexArray());
    return *slot;
}

void PlanetClassic::drawMesh(RenderInfo& info, const RefPtr<Geo>& mesh, const RefPtr<PlanetTessProgramBinding>& program,
                             float scale, Blend blend, Samplers samplers, const char* label) {
    if (!mesh || !program || !params || !context) return;
    PlanetParams& p = *params;
    PlanetTessProgramBinding& prog = *program;
    bool programUsed = false;
    for (const RefPtr<GeoBuffer>& b : mesh->buffers) {
        const GeoBuffer& batch = *b;
        // Batches without GL data are skipped, so a mesh that is only partly uploaded draws just
        // the pieces already on the GPU.
        if (!batch.glData || !batchVisible(batch, info, p.radius)) continue;
        // A fresh state for each batch: clockwise front faces are culled. kNoBlend sets no blend
        // function at all.
        GLPipelineState state;
        state.setCullFace(true);
        state.setFrontFace(GL_CW);
        if (blend == kConstantAlpha) {
            state.setBlendFunc(GL_CONSTANT_ALPHA, GL_ONE_MINUS_CONSTANT_ALPHA);
            // The ocean colour's fourth component is the constant alpha the ocean is mixed with.
            state.setBlendColor(p.oceanColor.x, p.oceanColor.y, p.oceanColor.z, p.oceanColor.w);
        } else if (blend == kSourceAlpha) {
            state.setBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        }
        // The uniforms are set once per pass, with the first batch drawn.
        if (!programUsed) {
            // When no batch passes the tests, the program is never bound and no uniforms are set
            // for the pass.
            prog.use();
            p.setMaterialUniforms(prog, info, scale);
            p.setCameraUniforms(prog, info);
            p.setFadeUniforms(prog, info, true);
            programUsed = true;
        }
        if (samplers == kSurfaceSamplers) {
            prog.u_grassSampler.set(1);
            prog.u_rockSampler.set(2);
            prog.u_snowSampler.set(3);
            if (p.grassTexture) state.setTexture(p.grassTexture, GL_TEXTURE1);
            if (p.rockTexture) state.setTexture(p.rockTexture, GL_TEXTURE2);
            if (p.snowTexture) state.setTexture(p.snowTexture, GL_TEXTURE3);
        } else if (samplers == kOceanSamplers && cubeMap && prog.u_samplerSky.isValid()) {
            prog.u_samplerSky.set(0);
            state.setTexture(GL_TEXTURE_CUBE_MAP, cubeMap->currentTexture(), GL_TEXTURE0);
        }
        GLVertexArray& vao = vertexArrayOf(&batch, &prog);
        const VertexVector& v = *batch.vertices;
        // Stride and attribute offsets come from each batch's own vertex layout, and the index
        // count and type from its index data.
        VertexDraw(batch.glData->vertexBuffer.name(), batch.glData->indexBuffer.name(), v.strideBytes())
            .attribute(prog.a_vertex, 3, uint64_t(v.posOffsetBytes()))
            .attribute(prog.a_normal, 3, uint64_t(v.norOffsetBytes()))
            .elements(GL_TRIANGLES, batch.indices.count(), batch.indices.glType())
            .draw(context, vao, state, label);
    }
}

void PlanetClassic::renderSurface(RenderInfo& info) {
    // Transition phase 1 draws the surface with source-alpha blending; any other phase draws it
    // opaque.
    bool fading = params && params->transitionPhase == 1;
    drawMesh(info, surfaceMesh, surfaceProgram, 1.0f, fading ? kSourceAlpha : kNoBlend, kSurfaceSamplers,
             "PlanetSurface");
}

void PlanetClassic::renderOcean(RenderInfo& info) {
    if (!params) return;
    bool fading = params->transitionPhase == 1;
    // The ocean sphere is scaled by the noise amplitude plus 1: an amplitude of 0.05 gives 1.05.
    // Outside the transition it is blended with the constant ocean alpha.
    drawMesh(info, oceanMesh, oceanProgram, params->noiseAmplitude + 1.0f, fading ? kSourceAlpha : kConstantAlpha,
             kOceanSamplers, "PlanetOcean");
}

void PlanetClassic::surfaceWith(RenderInfo& info, const RefPtr<Geo>& mesh,
                                const RefPtr<PlanetTessProgramBinding>& program) {
    drawMesh(info, mesh, program, 1.0f, kNoBlend, kSurfaceSamplers, "PlanetSurfaceWithShader");
}

void PlanetClassic::oceanWith(RenderInfo& info, const RefPtr<PlanetTessProgramBinding>& program, bool blended) {
    if (!params) return;
    // Unblended, the ocean is drawn opaque.
    drawMesh(info, oceanMesh, program, params->noiseAmplitude + 1.0f, blended ? kConstantAlpha : kNoBlend,
             kOceanSamplers, "PlanetOceanWithShader");
}

void PlanetClassic::channel(RenderInfo& info, const RefPtr<PlanetTessProgramBinding>& surface,
                            const RefPtr<PlanetTessProgramBinding>& ocean, bool blendOcean) {
    // The surface is drawn first, so a blended ocean mixes with the surface already in the target.
    surfaceWith(info, surfaceMesh, surface);
    oceanWith(info, ocean, blendOcean);
}

void PlanetClassic::renderObstructor(RenderInfo& info) { surfaceWith(info, obstructorMesh, blackProgram); }

// The shadow uses the full surface mesh, not the coarser obstructor mesh.
void PlanetClassic::renderShadow(RenderInfo& info) { surfaceWith(info, surfaceMesh, blackProgram); }
