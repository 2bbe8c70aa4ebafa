/*
 * Draws the planet's surface and ocean spheres as patches, through programs whose tessellation
 * stages refine and displace them. initialize builds every program with the shared PlanetPrograms
 * builder, makes both icospheres from the shared params and reads the hardware tessellation limit;
 * setMaxTessellation then picks the span row that the stages read. Every pass goes through draw,
 * which sets pipeline state, fills the PlanetParams uniforms in their required order and adds the
 * tessellation, noise and texture bindings. Forward passes use each batch's own vertex-array
 * object; channel passes use one per program, kept in two maps.
 */
#include "Graphics/PlanetTessellated.h"

#include "Graphics/GeoGen.h"
#include "Graphics/PlanetParams.h"
#include "Graphics/PlanetPrograms.h"
#include "core/Log.h"
#include "gl/GLContext.h"
#include "gl/GLFunctions.h"
#include "gl/GLPipelineState.h"
#include "graphics/PlanetTessProgramBinding.h"
#include "graphics/RenderInfo.h"
#include "graphics/VertexDraw.h"

namespace {

// Position and tangent.
const int kLayoutFlags = 5;
const int kSubdivisions = 4;

struct TessRow {
    int level;
    Vec4f limits;
    Vec4f values;
};
// Each row pairs four span limits with four levels, handed as they are to u_tessSpanLimits and
// u_tessSpanValues; the row of 1 is the fallback.
const TessRow kTessTable[] = {
    {1, {1000, 0, 0, 0}, {1, 0, 0, 0}},      {4, {15, 40, 160, 1000}, {5, 3, 1, 1}},
    {8, {15, 30, 60, 200}, {9, 5, 3, 1}},    {16, {15, 20, 30, 40}, {17, 11, 7, 1}},
    {32, {15, 20, 30, 40}, {33, 21, 15, 1}}, {64, {10, 25, 50, 100}, {63, 17, 7, 3}},
};

}  // namespace

PlanetTessellated::PlanetTessellated() : surfaceVertexArrays(17), oceanVertexArrays(17) {}

PlanetTessellated::~PlanetTessellated() {
    surfaceVertexArrays.clear();
    oceanVertexArrays.clear();
}

// context and params are stored before build, because the lambda reads the member context and the
// meshes read params.
int PlanetTessellated::initialize(System* system, GLContext* glContext, GraphicsEngine*, RefPtr<PlanetParams> shared) {
    context = glContext;
    params = shared;
    // Each channel program: the family's four stages before the fragment
    // stage, then the channel's own fragment stage.
    build(system, context, String("planet"), String("planet_ocean"),
          [system, this](const String& stages, const String& fragment) {
              return RefPtr<PlanetTessProgramBinding>(
                  new PlanetTessProgramBinding(system, context, stages, stages, stages, stages, fragment));
          });
    RefPtr<VertexConfig> layout(new VertexConfig(kLayoutFlags));
    // Undisplaced: the tessellation stages displace.
    surfaceMesh = GeoGen::mkNoisedSmoothIcos(layout, kSubdivisions, RefPtr<PlanetNoiseTexture3d>(), params, false);
    if (surfaceMesh && context) surfaceMesh->upload(context);
    // The ocean gets its own copy of the same undisplaced sphere; its draw scales it by
    // noiseAmplitude + 1 instead.
    oceanMesh = GeoGen::mkNoisedSmoothIcos(layout, kSubdivisions, RefPtr<PlanetNoiseTexture3d>(), params, false);
    if (oceanMesh && context) oceanMesh->upload(context);
    GLint level = 0;
    // Without a context the level stays 0, so maxTessLevel reports 0.
    if (context) gl.GetIntegerv(GL_MAX_TESS_GEN_LEVEL, &level);
    maxTessLevel = level;
    logDebug("Max tess level: %d", maxTessLevel);
    return 0;
}

void PlanetTessellated::setMaxTessellation(int level) {
    for (const TessRow& row : kTessTable) {
        if (row.level == level) {
            tessSpanLimits = row.limits;
            tessSpanValues = row.values;
            return;
        }
    }
    // An unknown level such as 12 is logged and falls back to the row of 1: limits 1000, 0, 0, 0
    // and levels 1, 0, 0, 0.
    logPrintf(1, "No tessellation values defined for Max Tessellation %d", level);
    tessSpanLimits = kTessTable[0].limits;
    tessSpanValues = kTessTable[0].values;
}

void PlanetTessellated::draw(RenderInfo& info, const RefPtr<Geo>& mesh, const RefPtr<PlanetTessProgramBinding>& program,
                             bool ocean, bool blended, bool forward,
                             HashMap<const PlanetTessProgramBinding*, RefPtr<GLVertexArray>>* arrays) {
    // A missing mesh, program, params or context skips the pass without a log line.
    if (!mesh || !program || !params || !context) return;
    // A vertex-array map holds one object per program, so a channel pass can only bind a mesh of
    // exactly one batch.
    if (arrays && mesh->buffers.size() != 1) {
        logPrintf(1, "Unable to cope with multiple buffers here and now.");
        return;
    }
    PlanetParams& p = *params;
    PlanetTessProgramBinding& prog = *program;
    GLPipelineState state;
    state.setCullFace(true);
    state.setFrontFace(GL_CCW);
    // Blended ocean passes mix by constant alpha, taken from oceanColor's w (0.95 by default).
    if (blended) {
        state.setBlendFunc(GL_CONSTANT_ALPHA, GL_ONE_MINUS_CONSTANT_ALPHA);
        state.setBlendColor(p.oceanColor.x, p.oceanColor.y, p.oceanColor.z, p.oceanColor.w);
    }
    // While a complexity transition runs, forward passes switch to source-alpha blending.
    if (forward && p.transitionPhase == 1) state.setBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    prog.use();
    // The ocean sphere is scaled by amplitude plus one: with amplitude 0.2 and radius 40 the model
    // scale is 1.2 * 40 = 48, against 40 for the surface.
    p.setMaterialUniforms(prog, info, ocean ? p.noiseAmplitude + 1.0f : 1.0f);
    p.setCameraUniforms(prog, info);
    // Always asks for the solid band, which outside a transition is the fixed -100 to -99.
    p.setFadeUniforms(prog, info, true);
    // A program lacking either span uniform gets neither.
    if (prog.u_tessSpanLimits.isValid() && prog.u_tessSpanValues.isValid()) {
        prog.u_tessSpanLimits.set(tessSpanLimits);
        prog.u_tessSpanValues.set(tessSpanValues);
    }
    // noiseFrequency is 2 / noiseSize once the planet has loaded resources, 0.03125 for size 64;
    // the noise sampler is tied to unit 0.
    prog.u_invNoiseSize.set(p.noiseFrequency);
    prog.u_samplerNoise3d.set(0);
    if (ocean) {
        // The ocean uses a fixed side length and noise amplitude and samples its wave normals from
        // unit 1.
        prog.u_triSideLength.set(0.153f);
        prog.u_noiseAmp.set(0.05f);
        prog.u_samplerBump.set(1);
        if (p.waterNormalTexture) state.setTexture(p.waterNormalTexture, GL_TEXTURE1);
    } else {
        // The surface's side length shrinks with the finest level: for the row of 4 it is 0.153 /
        // 5 = 0.0306.
        prog.u_triSideLength.set(float(0.153 / double(tessSpanValues.x)));
        prog.u_noiseAmp.set(p.noiseAmplitude);
        if (p.noiseTexture && p.noiseTexture->texture) state.setTexture(p.noiseTexture->texture, GL_TEXTURE0);
        // Units 1 to 4 match the textures bound below; a texture not yet loaded is simply not
        // bound.
        prog.u_grassSampler.set(1);
        prog.u_rockSampler.set(2);
        prog.u_snowSampler.set(3);
        prog.u_samplerGrid.set(4);
        if (p.grassTexture) state.setTexture(p.grassTexture, GL_TEXTURE1);
        if (p.rockTexture) state.setTexture(p.rockTexture, GL_TEXTURE2);
        if (p.snowTexture) state.setTexture(p.snowTexture, GL_TEXTURE3);
        if (p.wireTexture) state.setTexture(p.wireTexture, GL_TEXTURE4);
    }
    for (const RefPtr<GeoBuffer>& b : mesh->buffers) {
        const GeoBuffer& batch = *b;
        if (!batch.glData) continue;
        GLVertexArray* vao = &batch.glData->vao;
        // Channel passes use the program's own vertex-array object, created on first use, instead
        // of the batch's.
        if (arrays) {
            auto* entry = arrays->find(&prog);
            if (!entry) {
                arrays->set(&prog, RefPtr<GLVertexArray>(new GLVertexArray()));
                entry = arrays->find(&prog);
            }
            vao = entry->value.get();
        }
        // Each batch draws from its own copy of the prepared state.
        GLPipelineState batchState = state;
        const VertexVector& v = *batch.vertices;
        // The tessellated planet's draws are not counted in the statistics.
        VertexDraw(batch.glData->vertexBuffer.name(), batch.glData->indexBuffer.name(), v.strideBytes())
            .attribute(prog.a_vertex, 3, uint64_t(v.posOffsetBytes()))
            .attribute(prog.a_tangent, 3, uint64_t(v.tanOffsetBytes()))
            .elements(GL_PATCHES, batch.indices.count(), batch.indices.glType())
            .draw(context, *vao, batchState, nullptr);
    }
}

void PlanetTessellated::renderSurface(RenderInfo& info) {
    // Forward surface: unblended, with the batch's own vertex array.
    draw(info, surfaceMesh, surfaceProgram, false, false, true, nullptr);
}

void PlanetTessellated::renderOcean(RenderInfo& info) {
    // Forward ocean: blended by the ocean colour's alpha.
    draw(info, oceanMesh, oceanProgram, true, true, true, nullptr);
}

void PlanetTessellated::channel(RenderInfo& info, const RefPtr<PlanetTessProgramBinding>& surface,
                                const RefPtr<PlanetTessProgramBinding>& ocean, bool blendOcean) {
    // Surface first, then ocean, each with its own vertex-array map; only the ocean draw follows
    // blendOcean.
    draw(info, surfaceMesh, surface, false, false, false, &surfaceVertexArrays);
    draw(info, oceanMesh, ocean, true, blendOcean, false, &oceanVertexArrays);
}
