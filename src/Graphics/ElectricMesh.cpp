/*
 * Runs a one-shot animated grid square. initialize builds a position-only quad, the programs and
 * the grid texture, then registers the mesh with the engine for drawing and animation. Once
 * setActive has switched it on, animate walks a phase index through phaseDurations and sets the
 * size factor, colour, offset and texture ratio for each phase. render and draw turn those values
 * into the model matrix and draw the quad blended. The callback given to setActive is called once,
 * when phase 6 begins.
 */
#include "Graphics/ElectricMesh.h"

#include "Graphics/Geo.h"
#include "Graphics/GeoGen.h"
#include "Mat4f"
#include "core/Easing.h"
#include "core/TreeVisitor.h"
#include "gl/GLContext.h"
#include "gl/GLFunctions.h"
#include "gl/GLPipelineState.h"
#include "gl/Texture.h"
#include "graphics/GraphicsEngine.h"
#include "graphics/RenderInfo.h"

namespace {

const uint32_t kTextureFlags = 0xF14;

}  // namespace

ElectricMeshProgram::ElectricMeshProgram(System* system, GLContext* context, const String& programName)
    : StandardProgramBinding(system, context, programName) {
    // The uniform is looked up only when the base binding produced a program; otherwise u_texRatio
    // stays unset and draw skips this binding.
    if (program) program->lookupUniform(String("u_texRatio"), u_texRatio, true);
}

ElectricMesh::ElectricMesh() {
    info.type = GraphicsInfo::kWorld;
    info.transparent = true;
}

ElectricMesh::~ElectricMesh() { tokens.clear(); }

int ElectricMesh::initialize(System* system, GLContext* context, GraphicsEngine* engine, TreeVisitor& visitor, bool) {
    visitor.attr("name", &name);
    // The quad carries positions only, so draw feeds it through drawPositions with just the vertex
    // attribute.
    quad = GeoGen::mkQuad(RefPtr<VertexConfig>(new VertexConfig(VertexConfig::Position)));
    // Without a context nothing is uploaded and no program or texture exists, so render draws
    // nothing while animate still runs the phases.
    if (context) {
        if (quad) quad->upload(context);
        // Held for the deferred engine's contexts with multiple render
        // targets; the others cannot build it.
        if (context->capabilities().multipleRenderTargets)
            multiProgram =
                RefPtr<ElectricMeshProgram>(new ElectricMeshProgram(system, context, String("electric_mesh_multi")));
        // colorProgram is the only program that render draws with, including the glare pass, since
        // renderGlare calls render.
        colorProgram =
            RefPtr<ElectricMeshProgram>(new ElectricMeshProgram(system, context, String("electric_mesh_color")));
        gridTexture = context->loadTexture(system, String("gridsquare.png"), kTextureFlags, String());
    }
    if (engine) {
        engine->addGraphics(this);
        // The token's callback takes this mesh off the engine's list again; it captures the engine
        // pointer given here.
        tokens.push_back(makeRegToken([this, engine]() { engine->removeGraphics(this); }));
        tokens.push_back(engine->addAnimatable(this));
    }
    return 0;
}

void ElectricMesh::setActive(bool on, const std::function<void()>& risen) {
    active = on;
    onRisen = risen;
}

void ElectricMesh::animate(float dt) {
    // Inactive meshes keep their phase and time. A phase above 6 means the sequence has finished.
    if (!active || phase > 6) return;
    phaseTime += dt;
    // The loop lets one large dt cross several phases. Because phaseDurations[0] is 0, the first
    // positive dt leaves phase 0 at once. Example: in phase 1 with phaseTime 2.9, a dt of 0.2
    // gives 3.1, which is more than 3, so phase 2 starts 0.1 s in.
    while (phase <= 6 && phaseTime > phaseDurations[phase]) {
        phaseTime -= phaseDurations[phase];
        ++phase;
        // The owner may not have given a callback; the sequence goes on.
        if (phase == 6 && onRisen) onRisen();
    }
    if (phase > 6) {
        // Done: the fade's end values, which the last step inside the fade
        // may not have reached (a coarse step lands anywhere in it or skips
        // it); the square stays drawn, faded to nothing.
        color = Vec3f();
        offset = target;
        texRatio = 1.0f;
        return;
    }
    // t eases from 0 to 1 across the current phase. s maps it onto 0.005 to 1, so a stretch starts
    // from the dot's width; t 0.5 gives s 0.5025.
    float t = smoothStep(0.0f, phaseDurations[phase], phaseTime);
    float s = float(0.005 + 0.995 * double(t));
    switch (phase) {
        // Reached only while phaseTime is still 0, that is before any positive dt. It moves on to
        // phase 1 without setting the drawn values.
        case 0:
            phase = 1;
            break;
        case 1:
            // The dot is 0.005 of the base size in x and y, and its colour rises from black to
            // base; at t 0.5 it is base * 0.5.
            phaseScale = Vec3f(0.005f, 0.005f, 1.0f);
            color = base * t;
            offset = Vec3f();
            texRatio = 0.0f;
            break;
        case 2:
            // Only y stretches, while x stays at the dot's width.
            phaseScale = Vec3f(0.005f, s, 1.0f);
            color = base;
            offset = Vec3f();
            texRatio = 0.0f;
            break;
        case 3:
            // x widens to the full square while the grid texture blends in through texRatio.
            phaseScale = Vec3f(s, 1.0f, 1.0f);
            color = base;
            offset = Vec3f();
            texRatio = t;
            break;
        case 4:
            phaseScale = Vec3f(1.0f, 1.0f, 1.0f);
            color = base;
            // The square moves from its anchor toward position + target.
            offset = target * t;
            texRatio = 1.0f;
            break;
        case 5:
            phaseScale = Vec3f(1.0f, 1.0f, 1.0f);
            color = base;
            offset = target;
            texRatio = 1.0f;
            break;
        // Phase 6: the colour sinks from base to black while the square stays at the target.
        default:
            color = base * (1.0f - t);
            offset = target;
            texRatio = 1.0f;
            break;
    }
}

void ElectricMesh::render(RenderInfo& frame) {
    // An inactive mesh draws nothing, in the glare pass as well.
    if (active && colorProgram) draw(frame, *colorProgram);
}

void ElectricMesh::draw(RenderInfo& frame, ElectricMeshProgram& binding) {
    GLContext* context = frame.glContext();
    if (!context || !binding.program || !quad) return;
    GLPipelineState state;
    state.setCullFace(true);
    state.setFrontFace(GL_CCW);
    state.setBlend(true);
    state.setBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // phaseScale multiplies the base size per axis; a base of 1.5 with a factor of 0.005 draws
    // 0.0075 wide.
    Vec3f at = position + offset;
    Mat4f turn = Mat4f::rotation(rotation.axis, rotation.angle);
    Vec3f size(scale.x * phaseScale.x, scale.y * phaseScale.y, scale.z * phaseScale.z);
    Mat4f model = Mat4f::translation(at) * turn * Mat4f::scaling(size);
    // The normal matrix leaves out the scaling, so the shrunken phases do not distort it.
    Mat4f normal = Mat4f::translation(at) * turn;
    binding.use();
    binding.setCamera(frame, model, normal);
    // The grid texture is bound only when the program has a sampler uniform.
    if (binding.u_sampler.isValid()) {
        if (gridTexture) state.setTexture(gridTexture, GL_TEXTURE0);
        binding.u_sampler.set(0);
    }
    // Alpha is always 1; the fades work through the colour alone.
    binding.u_color.set(Vec4f(color.x, color.y, color.z, 1.0f));
    binding.u_material.set(Vec4f(0.0f, 0.0f, 0.0f, 1.0f));
    binding.u_texRatio.set(texRatio);
    quad->drawPositions(frame, state, binding.a_vertex, "ElectricMesh");
}
