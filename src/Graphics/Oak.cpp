/*
 * An oak tree that OakLogic places on the planet, drawn through one OakProgram per pass. The
 * passes are forward, one deferred channel, all channels at once, shadow and glare. Placement
 * starts the linked ElectricMesh, and the rising passes wait until that mesh has started rising.
 * The electric mesh's callback turns fxState from 1 to 2, and animate turns it to 3 after fxFade
 * seconds, so fxBlend fades the grid overlay out. Vertex arrays are cached per program name and
 * mesh index.
 */
#include "Graphics/Oak.h"

#include <cmath>

#include "Graphics/ElectricMesh.h"
#include "Mat4f"
#include "Vec4f"
#include "core/Easing.h"
#include "core/Log.h"
#include "core/TreeVisitor.h"
#include "gl/GLContext.h"
#include "gl/GLFunctions.h"
#include "gl/GLPipelineState.h"
#include "gl/Texture.h"
#include "graphics/GraphicsEngine.h"
#include "graphics/MeshData.h"
#include "graphics/MeshParseHelper.h"
#include "graphics/RenderInfo.h"
#include "graphics/VertexDraw.h"

namespace {

const uint32_t kTextureFlags = 0xF14;
const float kOverlay = 0.45f;

}  // namespace

OakProgram::OakProgram(System* system, GLContext* context, const String& programName)
    : ProgramBinding(system, context, programName) {
    // Without a program the bindings stay unset, and drawMeshes skips drawing with this binding.
    if (!program) return;
    lookupAttributes(false);
    KV_BINDING_LOOKUP_UNIFORMS(KV_OAK_UNIFORMS)
}

Oak::Oak() {}

Oak::~Oak() {
    // The tokens are cleared first, which removes the tree from the engine before its vertex
    // arrays are released; without a context the arrays are not released.
    tokens.clear();
    for (auto it = vertexArrays.begin(); it != vertexArrays.end(); ++it)
        for (RefPtr<GLVertexArray>& array : *it->value)
            if (array && context) array->release(context);
}

void Oak::deSerialize(TreeVisitor& visitor) {
    visitor.attr("name", &name);
    visitor.attr("file", &file);
    visitor.attr("texture", &textureName);
    visitor.attr("electricMesh", &electricMeshName);
    // The documents give the scale; without it the tree keeps its size.
    float s = 1.0f;
    visitor.attr("scale", &s);
    scale = Vec3f(s, s, s);
}

int Oak::initialize(System* system, GLContext* glContext, GraphicsEngine* engine, TreeVisitor& visitor, bool) {
    context = glContext;
    deSerialize(visitor);
    // Without an engine the tree has no meshes and no registration, and the electric mesh lookup
    // below fails and is logged.
    if (engine && !file.isEmpty()) MeshParseHelper::parse(file, system, engine, meshes);
    if (engine) {
        engine->addGraphics(this);
        tokens.push_back(makeRegToken([this, engine]() { engine->removeGraphics(this); }));
        tokens.push_back(engine->addAnimatable(this));
    }
    if (context) {
        // Only contexts with multiple render targets build it, and only
        // they are asked for every channel at once.
        if (context->capabilities().multipleRenderTargets)
            multiProgram = RefPtr<OakProgram>(new OakProgram(system, context, String("oak_multi")));
        channelProgram = RefPtr<OakProgram>(new OakProgram(system, context, String("oak_channel")));
        shadowProgram = RefPtr<OakProgram>(new OakProgram(system, context, String("black_vec3")));
        glareProgram = RefPtr<OakProgram>(new OakProgram(system, context, String("oak_glare")));
        colorTexture = context->loadTexture(system, textureName, kTextureFlags, String());
        gridTexture = context->loadTexture(system, String("gridsquare.png"), kTextureFlags, String());
    }
    // A graphics object of another type counts as missing, just like an unknown name.
    electricMesh = dynamic_cast<ElectricMesh*>(engine ? engine->findGraphics(electricMeshName) : nullptr);
    if (!electricMesh) logError("Oak is unable to find electricMesh: %s", electricMeshName.c_str());
    return 0;
}

void Oak::setLocation(const Vec3f& position, const Vec3f& direction) {
    location = position;
    normal = direction;
    // c is perpendicular to both the direction and z, so it is the axis that tilts the tree's z
    // toward the direction.
    Vec3f c = cross(direction, Vec3f(0.0f, 0.0f, 1.0f));
    // The tilt is the cross product's length taken as radians.
    rotation = AxisAngle(normalize(c), -c.length() * 180.0f / 3.14159265358979f);
    if (electricMesh) {
        // The beam starts 0.1 along the direction from the ground point and aims 3.35 units along
        // the unit direction.
        electricMesh->setPosition(position + direction * 0.1f);
        electricMesh->setRotation(rotation);
        electricMesh->setTarget(normalize(direction) * 3.35f);
        // When the electric mesh calls this, the overlay starts its fade from fxTime 0.
        electricMesh->setActive(true, [this]() {
            fxState = 2;
            fxTime = 0.0f;
        });
    }
    placed = true;
    // Placing the tree again lets the forward pass draw it until a deferred pass runs.
    deferredShown = false;
    fxState = 1;
}

void Oak::animate(float dt) {
    if (!placed) return;
    fxTime += dt;
    // Only state 2 advances. In state 1, fxTime keeps counting but the callback resets it.
    if (fxTime > fxFade && fxState == 2) {
        fxState = 3;
        fxTime = 0.0f;
    }
}

float Oak::fxBlend() const {
    if (fxState < 2) return kOverlay;
    // Halfway through the fade, smoothStep gives 0.5, so the blend is 0.45 × 0.5 = 0.225.
    if (fxState == 2) return kOverlay * (1.0f - smoothStep(0.0f, fxFade, fxTime));
    return 0.0f;
}

void Oak::render(RenderInfo& frame) {
    // Once a deferred pass has drawn the placed tree, the forward pass skips it.
    if (!deferredShown) drawMeshes(frame, channelProgram.get(), 0, true, true);
}

void Oak::renderDeferredChannel(RenderInfo& frame, int channel) {
    deferredShown = placed;
    drawMeshes(frame, channelProgram.get(), channel, true, true);
}

void Oak::renderDeferred(RenderInfo& frame) {
    deferredShown = placed;
    drawMeshes(frame, multiProgram.get(), -1, true, true);
}

// Shadows do not wait for the beam, so the tree casts a shadow before it shows.
void Oak::renderShadow(RenderInfo& frame) { drawMeshes(frame, shadowProgram.get(), -1, false, false); }

void Oak::renderGlare(RenderInfo& frame) { drawMeshes(frame, glareProgram.get(), -1, true, false); }

void Oak::drawMeshes(RenderInfo& frame, OakProgram* binding, int channel, bool rising, bool deferred) {
    // An unplaced tree draws nothing in any pass.
    if (!placed) return;
    // Without its electric mesh the tree has no beam to wait for.
    if (rising && electricMesh && !electricMesh->hasStartedRising()) return;
    for (size_t i = 0; i < meshes.size(); ++i) {
        MeshGraphics& mesh = *meshes[i];
        mesh.setPosition(location);
        mesh.setGlareColor(scale);
        mesh.setRotation(Vec4f(rotation.axis.x, rotation.axis.y, rotation.axis.z, rotation.angle));
        // Only the deferred passes get the beam's current z offset as a shader parameter.
        if (deferred && electricMesh) mesh.setShaderParam(electricMesh->currentOffset().z);
        // Each mesh is posed even when the binding cannot draw.
        if (binding && binding->program) drawMesh(frame, *binding, channel, i);
    }
}

void Oak::drawMesh(RenderInfo& frame, OakProgram& binding, int channel, size_t index) {
    RefPtr<MeshData> data = meshes[index]->getMeshData();
    // A mesh without data or indices is skipped, and so is every mesh without a GL context.
    if (!context || !data || data->indexCount == 0) return;
    // The frustum test keeps to a unit sphere whatever the scale.
    if (frame.sphereInFrustum(location, 1.0f) == 0) return;
    GLPipelineState state;
    state.setCullFace(true);
    state.setFrontFace(GL_CCW);
    Mat4f turn = Mat4f::rotation(rotation.axis, rotation.angle);
    // The model matrix scales, then rotates, then translates. The normal matrix leaves out the
    // scale.
    Mat4f model = Mat4f::translation(location) * turn * Mat4f::scaling(scale);
    Mat4f normalMatrix = Mat4f::translation(location) * turn;
    binding.use();
    Mat4f transform = frame.viewProj() * model;
    binding.u_viewProj.set(transform);
    binding.u_transform.set(transform);
    binding.u_model.set(model);
    binding.u_normal.set(normalMatrix);
    binding.u_color.set(Vec4f(1.0f, 1.0f, 1.0f, 1.0f));
    binding.u_localMatrix.set(turn * Mat4f::scaling(scale));
    if (binding.u_colorSampler.isValid()) {
        if (colorTexture) state.setTexture(colorTexture, GL_TEXTURE0);
        binding.u_colorSampler.set(0);
    }
    if (binding.u_colorFxSampler.isValid()) {
        if (gridTexture) state.setTexture(gridTexture, GL_TEXTURE1);
        binding.u_colorFxSampler.set(1);
    }
    // Without the electric mesh: no offset, no overlay.
    Vec3f offset = electricMesh ? electricMesh->currentOffset() : Vec3f();
    Vec3f glow = electricMesh ? electricMesh->baseColor() : Vec3f();
    binding.u_param3f.set(offset);
    binding.u_fxColor.set(Vec4f(glow.x, glow.y, glow.z, 1.0f));
    binding.u_fxBlend.set(electricMesh ? fxBlend() : 0.0f);
    if (channel >= 0) binding.u_channel.set(channel);

    // Attribute bindings differ per program, so each program's name keys its own list of vertex
    // arrays, one per mesh index.
    int key = int(binding.program->glName());
    auto* entry = vertexArrays.find(key);
    if (!entry) {
        vertexArrays.set(key, RefPtr<Vector<RefPtr<GLVertexArray>>>(new Vector<RefPtr<GLVertexArray>>()));
        entry = vertexArrays.find(key);
    }
    Vector<RefPtr<GLVertexArray>>& arrays = *entry->value;
    while (arrays.size() <= index) arrays.push_back(RefPtr<GLVertexArray>(new GLVertexArray()));
    GLVertexArray& vertexArray = *arrays[index];
    VertexDraw(data->vertexBuffer.name(), data->indexBuffer.name(), data->strideBytes)
        .attribute(binding.a_vertex, 3, data->attributeOffset(kMeshVertex))
        .attribute(data->hasAttribute(kMeshNormal) ? &binding.a_normal : nullptr, 3, data->attributeOffset(kMeshNormal))
        .elements(GL_TRIANGLES, int(data->indexCount), GL_UNSIGNED_SHORT, uint64_t(data->indexByteOffset))
        .draw(context, vertexArray, state, "Oak");
}

int OakLogic::deSerialize(System*, AudioSystem*, GraphicsEngine* graphics, PhysicsEngine*, LogicEngine* logic,
                          TreeVisitor& visitor, bool) {
    Oak* oak = nullptr;
    int found = find(graphics, logic, visitor, &oak);
    // A failed lookup passes its nonzero code up and registers no observer.
    if (found != 0) return found;
    // Each planet-normal report places the oak again at the last reported position and normal.
    observePlanetNormal([this, oak]() { oak->setLocation(lastPosition, lastNormal); });
    return 0;
}
