/*
 * Implements ActionShape and its TransporterBeam. initialize reads the element and loads the shape
 * file through loadShape. It then registers the shape as animatable and as graphics, activates the
 * main and slave meshes and removes them from the engine's graphics lists, because the shape draws
 * them itself. animate advances the armature, the walk toward a target and the state machine;
 * setVisible starts the transitions, which refile the shape as depth-sorted. Every render pass
 * places each slave on its bone and draws it, then draws the main mesh, and a hidden or off-screen
 * shape draws nothing.
 */
#include "Graphics/ActionShape.h"

#include <cmath>

#include "Graphics/Armature.h"
#include "Graphics/Geo.h"
#include "Graphics/GeoGen.h"
#include "Graphics/Terrain.h"
#include "KvAssert"
#include "core/Easing.h"
#include "core/Log.h"
#include "core/QuickXmlTreeVisitor.h"
#include "core/TreeVisitor.h"
#include "gl/GLContext.h"
#include "gl/GLFunctions.h"
#include "gl/GLPipelineState.h"
#include "gl/Texture.h"
#include "gl/UniformSet.h"
#include "graphics/CubeMap.h"
#include "graphics/GraphicsEngine.h"
#include "graphics/IFeatureInfoBox.h"
#include "graphics/MeshGraphics.h"
#include "graphics/RenderInfo.h"
#include "graphics/VertexDraw.h"
#include "system/ResourceStore.h"
#include "system/System.h"

namespace {

const int kBeamRings = 8;
const int kBeamSegments = 8;
const uint32_t kBeamTextureFlags = 0x100F14;
const float kViewRadius = 1.5f;
const float kSlaveContrast = 1.75f;
const float kArrivalDistance = 0.01f;

}  // namespace

TransporterBeam::TransporterBeam(System* system, GLContext* context) {
    // Without a context nothing is built; cylGeo and program stay null, so render returns at once.
    if (!context) return;
    cylGeo = GeoGen::mkCylinder(RefPtr<VertexConfig>(new VertexConfig(VertexConfig::Position | VertexConfig::TexCoord)),
                                kBeamSegments, kBeamRings, 1.0f, 1.0f);
    if (cylGeo) {
        VertexVector& v = *cylGeo->firstBuffer()->vertices;
        // The index i * (kBeamSegments + 1) + j treats the vertices as ring by ring, kBeamSegments
        // + 1 per ring, with the seam vertex repeated. u runs 0..1 around a ring and v falls from
        // 0.5 at ring 0 to 0 at the last ring, so only the lower half of the texture is mapped.
        // For example, ring 4 gets v = 0.5 * (1 - 4/7) ≈ 0.214.
        for (int i = 0; i < kBeamRings; ++i)
            for (int j = 0; j <= kBeamSegments; ++j)
                v.setTex(i * (kBeamSegments + 1) + j,
                         Vec2f(float(j) / float(kBeamSegments), 0.5f * (1.0f - float(i) / float(kBeamRings - 1))));
        // Uploaded once here; render skips a buffer that has no glData.
        cylGeo->upload(context);
    }
    program = RefPtr<UniformSet>(new UniformSet(system, context, String("transporter")));
    // These names must match the ones render looks up by its static Strings.
    program->addAttributeByName(String("a_vertex"), true)
        .addTexCoordAttributeByName(String("a_texCoord"), true)
        .addMat4UniformByName(String("u_viewProj"), true)
        .addIntUniformByName(String("u_sampler"), true)
        .addFloatUniformByName(String("u_voffset"), true);
    // The texture may be null; render then draws without binding one.
    texture = context->loadTexture(system, String("transporter.png"), kBeamTextureFlags, String());
}

TransporterBeam::~TransporterBeam() {}

void TransporterBeam::render(RenderInfo& info) {
    static const String kVertex("a_vertex"), kTexCoord("a_texCoord"), kViewProj("u_viewProj"), kSampler("u_sampler"),
        kOffset("u_voffset");
    GLContext* ctx = info.glContext();
    // A beam built without a context, or whose shader failed, draws nothing.
    if (!ctx || !cylGeo || !program || !program->program) return;
    GeoBuffer* b = cylGeo->firstBuffer();
    if (!b->glData) return;
    GLPipelineState state;
    // Additive blending with no depth writes and no culling: both faces of the cylinder add light,
    // and later draws are not hidden by it.
    state.setCullFace(false).setDepthMask(false).setBlend(true).setBlendFunc(GL_ONE, GL_ONE);
    program->use();
    if (texture) state.setTexture(texture, GL_TEXTURE0);
    // Sampler 0 matches the GL_TEXTURE0 unit the texture is bound to.
    program->setUniform(kSampler, 0);
    program->setUniform(kOffset, offset);
    // A direction of 0, which setVisible uses when hiding, flips the cylinder with a negative z
    // scale; any other value keeps it upright.
    const float s = direction != 0.0f ? 1.1f : -1.1f;
    // Model matrix is translate then scale: the cylinder is halved in x and y, stretched 1.1 in z,
    // and raised one unit above the shape's position.
    program->setUniform(kViewProj, info.viewProj() * Mat4f::translation(position + Vec3f(0.0f, 0.0f, 1.0f)) *
                                       Mat4f::scaling(Vec3f(0.5f, 0.5f, s)));
    GeoGLData& g = *b->glData;
    const VertexVector& v = *b->vertices;
    VertexDraw(g.vertexBuffer.name(), g.indexBuffer.name(), v.strideBytes())
        .attribute(program->findAttribute(kVertex), 3, uint64_t(v.posOffsetBytes()))
        .attribute(program->findTexCoordAttribute(kTexCoord), 2, uint64_t(v.texOffsetBytes()))
        .elements(GL_TRIANGLES, b->indices.count(), b->indices.glType())
        .draw(ctx, g.vao, state, "TransporterBeam");
}

ActionShape::ActionShape() {}

ActionShape::~ActionShape() {
    // tokens holds what addAnimatable returned. The shape leaves the engine's lists only if
    // initialize got as far as filing it.
    tokens.clear();
    if (filed && engine) engine->removeGraphics(this);
}

int ActionShape::initialize(System* system, GLContext* context, GraphicsEngine* graphicsEngine, TreeVisitor& v, bool) {
    engine = graphicsEngine;
    String file;
    float s = 1.0f;
    v.attr("file", &file);
    v.attr("position", &position);
    v.attr("debug", &debug);
    v.attr("color", &color);
    v.attr("scale", &s);
    v.attr("cube_map", &cubeMapName);
    v.attr("dashboardInfoBox", &infoBoxName);
    v.attr("name", &name);
    // Set before loadShape, because readArmature copies the scale into the armature.
    scale = Vec3f(s, s, s);
    // Returning before anything is filed leaves filed false, so the destructor does not touch an
    // engine.
    if (!engine) {
        logError("ActionShape %s: no graphics engine to register with", name.c_str());
        return 1;
    }
    // loadShape reads the file's "position" into the same member after this element's attributes.
    const int result = loadShape(system, context, file);
    if (result != 0) return result;
    tokens.push_back(engine->addAnimatable(this));
    // Filed opaque; refile switches to depth-sorted only while a transition runs.
    info.transparent = false;
    engine->addGraphics(this);
    filed = true;
    // Each mesh is activated with the engine and then removed from its graphics lists; render,
    // renderShadow and renderGlare draw them through the shape.
    mesh->activate(system, context, engine);
    engine->removeGraphics(mesh.get());
    if (!cubeMapName.isEmpty()) mesh->dynamicCubemapName = cubeMapName;
    for (RefPtr<MeshSlave>& slave : slaves) {
        slave->mesh->activate(system, context, engine);
        engine->removeGraphics(slave->mesh.get());
        slave->mesh->contrast = kSlaveContrast;
    }
    // Created even without a context; such a beam is empty and draws nothing.
    beam = RefPtr<TransporterBeam>(new TransporterBeam(system, context));
    if (!cubeMapName.isEmpty()) {
        // dynamic_cast gives null when the name is missing or not a CubeMap. The shape then runs
        // without reflections and without the info-box count.
        cubeMap = dynamic_cast<CubeMap*>(engine->findGraphics(cubeMapName));
        if (cubeMap) {
            // The cube map stays off until setVisible shows the shape.
            cubeMap->setEnabled(false);
            cubeMap->setNearFar(0.5f, 600.0f);
        }
    }
    if (!infoBoxName.isEmpty()) {
        infoBox = dynamic_cast<IFeatureInfoBox*>(engine->findGraphics(infoBoxName));
        // A missing info box is only logged, and initialize still returns 0.
        if (!infoBox) logError("ActionShape is unable to find DashboardInfoBox: %s", infoBoxName.c_str());
    }
    return 0;
}

namespace {

// The "Armature" element: the skeleton with its bones, placed at the
// shape's position and scale. The skinning shaders take kMaxBones
// matrices: a larger skeleton is refused by the caller, so no more bones
// than one past it are kept.
RefPtr<Armature> readArmature(TreeVisitor& v, System* system, GLContext* context, const Vec3f& scale,
                              const Vec3f& position) {
    RefPtr<Armature> built(new Armature(system, context));
    v.attr("location", &built->location);
    if (v.enterFirstChild()) {
        while (v.next()) {
            if (v.name() != "Bone") continue;
            if (built->bones.size() > Armature::kMaxBones) continue;
            RefPtr<Bone> bone(new Bone());
            bone->deSerialize(v);
            built->addBone(bone);
        }
        v.leave();
    }
    // IK targets are resolved only once every kept bone has been added.
    built->resolveIkTargets();
    built->scale = scale;
    built->position = position;
    return built;
}

// The "Actions" element's actions, appended to actions.
void readActions(TreeVisitor& v, Vector<RefPtr<Action>, 10>& actions) {
    // No children appends nothing; children other than "Action" are ignored.
    if (!v.enterFirstChild()) return;
    while (v.next()) {
        if (v.name() != "Action") continue;
        RefPtr<Action> a(new Action());
        a->deSerialize(v);
        actions.push_back(a);
    }
    v.leave();
}

// What keeps a shape read from its file from being drawn (its skeleton,
// its body or a carried mesh), null when nothing does.
const char* missingPart(const Armature* built, const MeshGraphics* mesh, const Vector<RefPtr<MeshSlave>, 10>& slaves) {
    // Checks run in this order, and only the first failure is reported.
    if (!built) return "no \"Armature\"";
    if (built->bones.size() > Armature::kMaxBones) return "more bones than the 64 the skinning shaders take";
    if (!mesh) return "no main mesh";
    for (const RefPtr<MeshSlave>& s : slaves)
        if (!s->mesh) return "a \"MeshSlave\" without its mesh";
    return nullptr;
}

}  // namespace

int ActionShape::loadShape(System* system, GLContext* context, const String& file) {
    const String path = "scenes/" + file;
    RefPtr<Resource> resource;
    // The resource is fetched only for a non-empty name inside the mount. Otherwise it stays null
    // and the size check below logs it.
    if (!file.isEmpty() && ResourceStore::isInsideMount(file)) resource = system->getResource(path);
    if (!resource || resource->getSize() == 0) {
        logError("Unable to resolve resource: %s", path.c_str());
        return 1;
    }
    QuickXmlTreeVisitor v(resource->getData(), size_t(resource->getSize()), system->getVariables(), nullptr);
    if (!v.enter("ActionShape")) {
        logError("ActionShape %s: %s has no \"ActionShape\" element", name.c_str(), path.c_str());
        return 1;
    }
    v.attr("position", &position);
    RefPtr<Armature> built;
    if (v.enterFirstChild()) {
        while (v.next()) {
            const String element = v.name();
            if (element == "Armature") {
                // A later "Armature" element replaces an earlier one.
                built = readArmature(v, system, context, scale, position);
            } else if (element == "Actions") {
                // Several "Actions" elements accumulate into the same list.
                readActions(v, actions);
            } else if (element == "MeshGraphics") {
                RefPtr<MeshGraphics> m(new MeshGraphics());
                m->deSerialize(v);
                // Matching is by order. Only a "Mesh" line read earlier makes a MeshGraphics the
                // main mesh, and only slaves read earlier receive it. A mesh taken as the main
                // mesh is given to no slave, and one mesh can serve several slaves.
                if (!meshName.isEmpty() && m->name == meshName) {
                    mesh = m;
                } else {
                    for (RefPtr<MeshSlave>& s : slaves)
                        if (s->meshName == m->name) s->mesh = m;
                }
            } else if (element == "MeshSlave") {
                RefPtr<MeshSlave> s(new MeshSlave());
                v.attr("bone", &s->bone);
                v.attr("value", &s->meshName);
                slaves.push_back(s);
            } else if (element == "Mesh") {
                v.attr("value", &meshName);
            }
        }
        v.leave();
    }
    // A shape that cannot be drawn is refused whole, so nothing later reads
    // a missing mesh.
    if (const char* missing = missingPart(built.get(), mesh.get(), slaves)) {
        logError("ActionShape %s: %s has %s", name.c_str(), path.c_str(), missing);
        mesh = RefPtr<MeshGraphics>();
        slaves.clear();
        actions.clear();
        return 1;
    }
    // The armature is stored only on success, so a refused shape keeps none.
    armature = built;
    // The main mesh is skinned from the armature's boneMatrices through a pointer, so the armature
    // must stay alive while the mesh renders.
    mesh->setBones(&armature->boneMatrices);
    armature->computeRest();
    return 0;
}

void ActionShape::refile(bool depthSorted) {
    // Does nothing before initialize has filed the shape.
    if (!engine || !filed) return;
    engine->removeGraphics(this);
    // The depth-sorting flag takes effect by removing the shape and adding it again.
    info.transparent = depthSorted;
    engine->addGraphics(this);
}

float ActionShape::headingOf(float x, float y) {
    // (0, 1) gives 180 and (-1, 0) gives 270; (0, 0) gives 90, since atan2(0, 0) is 0.
    return float((std::atan2(double(y), double(x)) + M_PI / 2.0) * 180.0 / M_PI);
}

void ActionShape::animate(float dt) {
    clock += dt;
    if (armature) {
        const float step = dt < kMaxStep ? dt : kMaxStep;
        // Steps of at most kMaxStep until no more than a millisecond remains. dt 0.05 gives three
        // steps, with rest at 0.05, 0.0333 and 0.0167; a dt of 0.001 or less gives none.
        for (float rest = dt; rest > 0.001f; rest -= step) armature->update(step);
    }
    if (moving) {
        // The distance is planar; z plays no part in arrival.
        const Vec2f d(target.x - position.x, target.y - position.y);
        const float distance = d.length();
        // Within 0.01 the walk ends where it is, without snapping to the target, and onArrived
        // gets "Arrived".
        if (distance < kArrivalDistance) {
            moving = false;
            if (onArrived) onArrived(String("Arrived"));
        } else {
            const Vec2f n = d * (1.0f / distance);
            // fmin keeps the last step from overshooting. At speed 0.5 and dt 0.1 the step is
            // 0.05, but a distance of 0.03 gives a step of 0.03, and arrival is reported on the
            // next call.
            const float step = std::fmin(distance, speed * dt);
            const float x = position.x + step * n.x, y = position.y + step * n.y;
            // With a terrain the shape follows its height; without one z is kept.
            position = Vec3f(x, y, terrain ? terrain->heightAt(x, y) : position.z);
            heading = headingOf(n.x, n.y);
            if (mesh) mesh->setRotation(Vec4f(0.0f, 0.0f, 1.0f, heading));
        }
    }
    // After transitionTime, Disappearing becomes Hidden and Appearing is refiled opaque and
    // becomes Shown. Only while a transition runs does the beam scroll and follow the shape. With
    // the defaults it scrolls at (-1 - 0.5) / 2.5 = -0.6 per second, from 1 down to about -0.8
    // after 3 seconds.
    if (state == Disappearing && clock - transitionStart > transitionTime) {
        state = Hidden;
    } else if (state == Appearing && clock - transitionStart > transitionTime) {
        refile(false);
        state = Shown;
    } else if ((state == Appearing || state == Disappearing) && beam) {
        beam->offset += dt * beam->rate;
        beam->position = position;
    }
}

void ActionShape::setVisible(bool show) {
    // Only Hidden to Appearing and Shown to Disappearing start anything; a call during a
    // transition, or a repeated one, does nothing.
    if (state == Hidden && show) {
        refile(true);
        state = Appearing;
        transitionStart = clock;
        if (beam) beam->start(1.0f);
        if (cubeMap) {
            cubeMap->setEnabled(true);
            // The info-box use is added and removed only under a cube map, so every add is paired
            // with a remove.
            if (infoBox) infoBox->addFeatureUse(IFeatureInfoBox::kFeatureReflections);
        }
    } else if (state == Shown && !show) {
        refile(true);
        state = Disappearing;
        transitionStart = clock;
        if (beam) beam->start(0.0f);
        if (cubeMap) {
            cubeMap->setEnabled(false);
            if (infoBox) infoBox->removeFeatureUse(IFeatureInfoBox::kFeatureReflections);
        }
    }
}

void ActionShape::setSuperReflective(bool on) {
    // Without a cube map this does nothing; with one, the map is switched on whatever the shape's
    // state.
    if (!cubeMap) return;
    cubeMap->setEnabled(true);
    cubeMap->setFramesPerSide(on ? 0.0f : 1.0f);
}

void ActionShape::setDirection(const Vec3f& d) {
    // Only x and y of d count, and the mesh turns about z alone.
    heading = headingOf(d.x, d.y);
    if (mesh) mesh->setRotation(Vec4f(0.0f, 0.0f, 1.0f, heading));
}

void ActionShape::goTo(const Vec2f& to, Terrain* ground, std::function<void(const String&)> arrived) {
    moving = true;
    terrain = ground;
    target = to;
    // Replaces any earlier target and callback; the earlier callback is dropped without being
    // called. A null terrain keeps z fixed while walking.
    onArrived = std::move(arrived);
}

int ActionShape::startAction(const String& actionName) {
    // "Show" is not an action of the file; it starts the appear transition.
    if (actionName == "Show") {
        setVisible(true);
        return 0;
    }
    // Only the first action with the name starts. Without an armature, only animate(0) runs.
    for (RefPtr<Action>& a : actions)
        if (a->name == actionName) {
            if (armature) armature->startAction(a);
            animate(0.0f);
            return 0;
        }
    // Returns 0 whether or not the name was found; a miss is only logged.
    logError("ActionShape %s unable to start action %s", name.c_str(), actionName.c_str());
    return 0;
}

int ActionShape::startActionForResult(const String&, std::function<void(const String&)>) {
    logError("WARNING: startActionForResult is not implemented by ActionShape");
    return 0;
}

void ActionShape::stopAction(const String& actionName) {
    // "Show" starts the disappear transition instead of stopping an action.
    if (actionName == "Show") {
        setVisible(false);
        return;
    }
    for (RefPtr<Action>& a : actions)
        if (a->name == actionName && armature) armature->stopAction(a);
}

// The sphere test uses a fixed radius of 1.5 at position, whatever the scale.
bool ActionShape::inView(RenderInfo& info) { return info.sphereInFrustum(position, kViewRadius) != 0; }

void ActionShape::drawMesh(RenderInfo& info, MeshGraphics& m, const String& program) {
    if (state == Appearing || state == Disappearing) {
        // Alpha follows fade while appearing and 1 - fade while disappearing, over transitionStart
        // to transitionStart + transitionTime.
        const float fade = smoothStep(transitionStart, transitionStart + transitionTime, clock);
        m.setColor(Vec4f(color.x, color.y, color.z, 1.0f));
        m.setShadowTransparent(true);
        m.setAlpha(state == Appearing ? fade : 1.0f - fade);
        m.setScale(scale);
        if (program.isEmpty())
            m.render(info);
        else
            m.renderWithShader(info, program);
        // Shadow transparency is switched back off after the draw.
        m.setShadowTransparent(false);
    } else {
        m.setScale(scale);
        if (program.isEmpty())
            m.render(info);
        else
            m.renderWithShader(info, program);
    }
}

void ActionShape::placeSlave(MeshSlave& s) {
    const RefPtr<Bone> bone = armature->boneMap.get(s.bone);
    // A slave whose bone name is not in the armature sits at the shape's own position.
    const Vec3f tail = bone ? bone->tail : Vec3f(0.0f, 0.0f, 0.0f);
    // The bone's tail is turned by the heading about z, then scaled per axis and added to
    // position.
    const Vec4f p = Mat4f::rotation(Vec3f(0.0f, 0.0f, 1.0f), heading) * Vec4f(tail.x, tail.y, tail.z, 1.0f);
    s.mesh->setPosition(position + Vec3f(scale.x * p.x, scale.y * p.y, scale.z * p.z));
    // The carried mesh turns with the shape.
    s.mesh->setRotation(Vec4f(0.0f, 0.0f, 1.0f, heading));
}

void ActionShape::drawSlaves(RenderInfo& info, const String& program) {
    for (RefPtr<MeshSlave>& s : slaves) {
        placeSlave(*s);
        drawMesh(info, *s->mesh, program);
    }
}

void ActionShape::render(RenderInfo& info) {
    // The empty kOwn makes drawMesh use each mesh's own shader; slaves are drawn before the main
    // mesh.
    if (state == Hidden || !mesh || !inView(info)) return;
    static const String kOwn;
    drawSlaves(info, kOwn);
    mesh->setPosition(position);
    drawMesh(info, *mesh, kOwn);
    if ((state == Appearing || state == Disappearing) && beam) beam->render(info);
    // With "debug" set the bones are drawn over the shape.
    if (debug && armature) armature->renderBones(info);
}

void ActionShape::renderShadow(RenderInfo& info) {
    // Only a fully shown shape casts shadows, so there are none during transitions. Slaves use the
    // rigid distance shader, and the main mesh uses the skinned one.
    if (state != Shown || !mesh || !inView(info)) return;
    static const String kSlaveShadow("LightDistanceToColor"), kShadow("SkinnedLightDistanceToColor");
    for (RefPtr<MeshSlave>& s : slaves) {
        placeSlave(*s);
        s->mesh->renderWithShader(info, kSlaveShadow);
    }
    mesh->setPosition(position);
    drawMesh(info, *mesh, kShadow);
}

void ActionShape::renderGlare(RenderInfo& info) {
    if (state == Hidden || !mesh || !inView(info)) return;
    // Glare draws slaves with "white" and the skinned main mesh with "SkinnedBlank".
    static const String kSlaveGlare("white"), kGlare("SkinnedBlank");
    drawSlaves(info, kSlaveGlare);
    mesh->setPosition(position);
    drawMesh(info, *mesh, kGlare);
}
