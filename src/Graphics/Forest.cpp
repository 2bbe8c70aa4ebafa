/*
 * Plants, animates and draws a forest of trees or flowers around its position using shared meshes.
 * initialize reads the attributes and Set children, parses the mesh file, sorts meshes into each
 * set's trunk and leaf lists, registers with the engine and adds a depth-sorted proxy that draws
 * the particle burst. startType replaces every plant from the planting table, picks the set and
 * shader program, and may build a particle system that all trees emit into. animate advances a
 * shared clock, each tree's state machine and the fade. Drawing goes tree by tree with frustum
 * culling or, when instancing, through two instance buffers refilled each pass.
 */
#include "Graphics/Forest.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <random>

#include "Graphics/ParticleSystem.h"
#include "Graphics/Terrain.h"
#include "Mat4f"
#include "Vec2f"
#include "core/Easing.h"
#include "core/Log.h"
#include "core/Random.h"
#include "core/TreeBuilder.h"
#include "core/TreeVisitor.h"
#include "gl/GLCapabilities.h"
#include "gl/GLContext.h"
#include "graphics/GraphicsEngine.h"
#include "graphics/IFeatureInfoBox.h"
#include "graphics/MeshGraphics.h"
#include "graphics/MeshParseHelper.h"
#include "graphics/RenderInfo.h"
#include "graphics/RenderProxy.h"

const Vec4f Forest::kDefaultTrunkColor(0.25f, 0.2f, 0.2f, 1.0f);
const Vec4f Forest::kDefaultLeafColor(0.0f, 0.85f, 0.1f, 1.0f);

namespace {

const char* const kInstancedFeature = "InstancedRendering";

// The flowers' leaf colours, as bytes with a fourth component of 1.
const float kFlowerPalette[5][4] = {
    {255, 0, 111, 1}, {211, 0, 232, 1}, {131, 0, 255, 1}, {37, 12, 232, 1}, {0, 69, 255, 1},
};

Vec4f flowerColor() {
    // Scales a palette row so that 255 becomes 0.4; {255, 0, 111} gives red 0.4, green 0, blue
    // about 0.174.
    const float* c = kFlowerPalette[randomRange(0, 4)];
    const float k = 0.4f / 255.0f;
    return Vec4f(c[0] * k, c[1] * k, c[2] * k, c[3] * k);
}

// Sizes of one planting: the same sequence every time, never below half
// the mean.
struct SizeSampler {
    SizeSampler(float mean, float deviation) : mean(mean), normal(mean, deviation) {}
    float next() {
        // Draws below half the mean are raised to it; with mean 0.75 no size falls under 0.375.
        const float s = normal(generator);
        return s > mean * 0.5f ? s : mean * 0.5f;
    }
    float mean;
    std::minstd_rand generator{1};
    std::normal_distribution<float> normal;
};

}  // namespace

// ---------------------------------------------------------------------------
// Plants

void Forest::Tree::animate(float dt) {
    // age always grows, even in resting states.
    age += dt;
    // Hidden, Grown and Pulsed are resting states: only pulse and teardown move a tree out of
    // them.
    if (state == Hidden || state == Grown || state == Pulsed) return;
    timeInState += dt;
    // One dt can pass several states. Withering goes to Hidden and every other state to the next
    // one. Leaving Pulsing emits the tree's particles between its base and top.
    while (timeInState > durations[state]) {
        timeInState -= durations[state];
        const int left = state;
        state = left == Withering ? Hidden : left + 1;
        if (left == Pulsing && particles) particles->emit(particleCount, base, top, 0.0f);
        // The loop stops at a resting state, so leftover time is not counted against its duration.
        if (state == Hidden || state == Grown || state == Pulsed) break;
    }
}

void Forest::Tree::placeOnTerrain(Terrain* terrain) {
    if (!terrain) return;
    // The top is put 4 × size above the ground height; size 0.75 gives 3 units.
    base.z = terrain->heightAt(base.x, base.y);
    top = base + Vec3f(0.0f, 0.0f, 4.0f) * size;
}

// ---------------------------------------------------------------------------
// Object

Forest::Forest() : teardownStart(FLT_MAX), pulseStart(FLT_MAX) {}

Forest::~Forest() {
    // The proxy is a registered object of its own: it must not stay in the
    // engine's depth-sorted list once the forest is gone.
    if (engine) {
        if (proxy) engine->removeGraphics(proxy.get());
        engine->removeGraphics(this);
    }
    tokens.clear();
}

int Forest::initialize(System* sys, GLContext* context, GraphicsEngine* graphics, TreeVisitor& visitor, bool flag) {
    system = sys;
    engine = graphics;
    // Must run before the parse, since it reads the file name.
    deSerialize(visitor, flag);
    Vector<RefPtr<MeshGraphics>> meshes;
    if (!file.empty() && engine) MeshParseHelper::parse(file, system, engine, meshes);
    for (auto it = sets.begin(); it != sets.end(); ++it) {
        TreeSet& set = *it->value;
        for (const RefPtr<MeshGraphics>& mesh : meshes) {
            // Matching is by exact mesh name. A mesh named by both trunk and leaves lands in both
            // lists.
            if (mesh->nameRef() == set.trunk) set.trunkMeshes.push_back(mesh);
            if (mesh->nameRef() == set.leaves) set.leafMeshes.push_back(mesh);
        }
    }
    // Without an engine nothing is registered and no proxy exists, so the burst is never drawn.
    if (!engine) return 0;
    engine->addGraphics(this);
    tokens.push_back(engine->addAnimatable(this));
    instancing = context && context->capabilities().hasFeature(0);
    proxy = RefPtr<RenderProxy>(new RenderProxy());
    // The callback captures this. It draws nothing while no particle system exists, and it copies
    // the render info because renderAt takes it mutable.
    proxy->setRenderFunction([this](const RenderInfo& renderInfo, bool glare) {
        if (!particles) return;
        RenderInfo copy = renderInfo;
        particles->renderAt(copy, glare, clock);
    });
    proxy->setPosition(position);
    // The proxy sorts among the transparent objects at the forest's position.
    proxy->setDepthSorted(true);
    engine->addGraphics(proxy.get());
    tokens.push_back(engine->addRenderCallback(this));
    return 0;
}

int Forest::deSerialize(TreeVisitor& v, bool) {
    v.attr("name", &name).attr("seedPoints", &seedPoints).attr("file", &file).attr("position", &position);
    if (v.enterFirstChild()) {
        while (v.next()) {
            const String child = v.name();
            // Any child other than Set is logged and skipped.
            if (!(child == "Set")) {
                logError("%s do not support %s", "deSerialize", child.c_str());
                continue;
            }
            RefPtr<TreeSet> set(new TreeSet());
            v.attr("name", &set->name)
                .attr("trunk", &set->trunk)
                .attr("leaves", &set->leaves)
                .attr("color", &set->color);
            // Sets are keyed by name, so a later Set with the same name replaces the earlier one.
            sets.set(set->name, set);
        }
        v.leave();
    }
    return 0;
}

// Writes the attributes only; the Set children are not written back.
int Forest::serialize(TreeBuilder& b) {
    b.enter("Forest");
    b.attr("name", name).attr("seedPoints", seedPoints).attr("file", file).attr("position", position);
    b.leave();
    return 0;
}

void Forest::animate(float dt) {
    clock += dt;
    for (RefPtr<Tree>& tree : trees) tree->animate(dt);
    // When advance reports no more live particles, the system is switched off. It is dropped only
    // after a teardown has begun.
    if (particles && !particles->advance(dt)) {
        particles->setActive(false);
        // Torn down, the plants emit nothing more: with its last particle
        // dead the burst shows no longer.
        if (clock >= teardownStart) releaseParticles();
    }
    // The fade rises from 0 to 1 over fadeDuration from clock 0. Once teardownStart is set, it
    // falls back to 0 over the same time. Left at FLT_MAX, teardownStart keeps the first branch.
    if (clock < teardownStart)
        fade = smoothStep(0.0f, fadeDuration, clock);
    else
        fade = 1.0f - smoothStep(teardownStart, teardownStart + fadeDuration, clock);
}

// ---------------------------------------------------------------------------
// Planting

namespace {

// How each type but the lonely tree is planted: its grow mode; the
// particles given to each tree (0: none); count plants on a ring of turns
// turns or scattered between the radii inner and outer, sized mean with
// the deviation; flowers take the flower colour for their leaves; the tree
// set and its program.
struct Planting {
    Forest::ForestType type;
    int growMode;
    int particlesPerTree;
    bool ring;
    int count;
    float inner, outer, mean, deviation, turns;
    bool flowers;
    const char* set;
    const char* program;
};

// Example: SomeTrees puts 10 trees on one turn from radius 5 to 8. Each tree gets 2000 particles,
// so the burst holds 20000.
const Planting kPlantings[] = {
    {Forest::Spooky, 1, 1000, true, 10, 3.0f, 3.0f, 0.75f, 0.05f, 1.0f, false, "Spooky", "forest_flat"},
    {Forest::SomeTrees, 4, 2000, true, 10, 5.0f, 8.0f, 0.75f, 0.05f, 1.0f, false, "Nice", "forest_smooth"},
    {Forest::LotsOfTrees, 4, 8000, true, 31, 5.5f, 17.0f, 0.75f, 0.05f, 3.0f, false, "Big", "forest_punch"},
    {Forest::BillionsOfTrees, 4, 1000, false, 1001, 5.5f, 70.0f, 0.75f, 0.05f, 0.0f, false, "Big", "forest_punch"},
    {Forest::SomeFlowers, 0, 0, false, 100, 1.5f, 8.0f, 0.15f, 0.1f, 0.0f, true, "Flower", "flowers_smooth"},
    {Forest::Flowers, 0, 0, false, 800, 1.5f, 16.0f, 0.25f, 0.1f, 0.0f, true, "Flower", "flowers_smooth"},
    {Forest::LotsOfFlowers, 0, 0, false, 10000, 1.5f, 35.0f, 0.25f, 0.05f, 0.0f, true, "Flower", "flowers_smooth"},
    {Forest::FlowersDeLuxe, 0, 0, false, 40000, 1.5f, 75.0f, 0.25f, 0.05f, 0.0f, true, "Flower", "flowers_smooth"},
};

}  // namespace

void Forest::startType(ForestType newType) {
    // These resets run before the range check, so a type outside the table clears the meshes and
    // fade and the forest stops drawing while its plants stay.
    teardownStart = FLT_MAX;
    pulseStart = FLT_MAX;
    type = newType;
    trunkMeshes.clear();
    leafMeshes.clear();
    growMode = 1;
    fade = 0.0f;
    if (type < Lonely || type > FlowersDeLuxe) return;
    // A new planting number makes rebuildInstances recompute every matrix.
    ++planting;
    trees.clear();
    clock = 0.0f;
    const ColorGenerator none;
    if (type == Lonely) {
        // One tree in the middle, its trunk in the colour of its set. It
        // emits into the burst of the planting before, built again for it
        // when that went.
        if (!particles && particlesMade && particlesPerTree > 0) createParticles(1, particlesPerTree);
        ColorGenerator trunk;
        const RefPtr<TreeSet>& set = sets.get(String("Lonely"));
        if (set) {
            const Vec3f c = set->color;
            trunk = [c]() { return Vec4f(c.x, c.y, c.z, 1.0f); };
        }
        growMode = 1;
        // With a count of 1, t is 0 and the radius equals inner, 0, so the tree stands at the
        // centre. Its mean size is 10 with no deviation.
        plantRing(1, 0.0f, 0.0f, 10.0f, 0.0f, trunk, none, 1.0f);
        useTreeSet(String("Lonely"), String("tree_flat"));
        return;
    }
    // The burst before never shows again: the clock starts from 0, so its
    // particles are unborn until the clock reaches their birth, when they
    // would rise again where the old plants stood.
    releaseParticles();
    for (const Planting& p : kPlantings) {
        if (p.type != type) continue;
        growMode = p.growMode;
        particlesPerTree = p.particlesPerTree;
        // The particle system must exist before plant runs, since each tree stores the pointer.
        if (p.particlesPerTree > 0) createParticles(p.count, p.particlesPerTree);
        const ColorGenerator leaf = p.flowers ? ColorGenerator(flowerColor) : none;
        if (p.ring)
            plantRing(p.count, p.inner, p.outer, p.mean, p.deviation, none, leaf, p.turns);
        else
            plantScattered(p.count, p.inner, p.outer, p.mean, p.deviation, none, leaf);
        useTreeSet(String(p.set), String(p.program));
        return;
    }
}

void Forest::useTreeSet(const String& setName, const String& program) {
    // Types ordered before Spooky, Lonely among them, always use the per-tree shaders.
    const bool instanced = instancing && type >= Spooky;
    if (instanced) {
        // The info box is looked up once and kept.
        if (!infoBox && engine) infoBox = dynamic_cast<IFeatureInfoBox*>(engine->findGraphics(String("DashInfoBox")));
        if (infoBox) {
            infoBox->activateFeature(String(kInstancedFeature));
            featureActive = true;
        }
    }
    const RefPtr<TreeSet>& set = sets.get(setName);
    if (!set) {
        logError("Forest: Unable to find tree setup %s", setName.c_str());
        return;
    }
    // Program "forest_punch" when instanced gives "forest_punch_trunk_instanced" and
    // "forest_punch_leaf_instanced".
    const char* suffix = instanced ? "_instanced" : "";
    GLContext* context = engine ? engine->glContext() : nullptr;
    for (const RefPtr<MeshGraphics>& mesh : set->trunkMeshes) {
        trunkMeshes.push_back(mesh);
        mesh->setShader(context, String::format("%s_trunk%s", program.c_str(), suffix));
    }
    for (const RefPtr<MeshGraphics>& mesh : set->leafMeshes) {
        leafMeshes.push_back(mesh);
        mesh->setShader(context, String::format("%s_leaf%s", program.c_str(), suffix));
    }
}

void Forest::createParticles(int plants, int perTree) {
    particles = RefPtr<ParticleSystem>(new ParticleSystem());
    // The pool is plants × perTree; LotsOfTrees asks for 31 × 8000 = 248000.
    particles->setup(system, engine, String("particle_tree"), plants * perTree, 10.0f);
    particles->setColors(Vec3f(1.0f, 1.0f, 0.5f), Vec3f(0.2f, 0.2f, 0.1f));
    particles->setActive(true);
    particlesMade = true;
}

void Forest::releaseParticles() {
    if (!particles) return;
    const unsigned pool = particles->maxParticles;
    // The trees drop their references before the forest drops its own.
    for (RefPtr<Tree>& tree : trees) tree->particles.reset();
    particles.reset();
    logDebug("Forest: its particle burst of %u particles released", pool);
}

template <class Where, class Sizes>
void Forest::plant(const Where& where, Sizes& sizes, const ColorGenerator& trunk, const ColorGenerator& leaf) {
    RefPtr<Tree> tree(new Tree());
    // The global generator's draws in a fixed order: trunk colour, leaf
    // colour, the place (scattered patterns draw it), then the rotation.
    tree->trunkColor = trunk ? trunk() : kDefaultTrunkColor;
    tree->leafColor = leaf ? leaf() : kDefaultLeafColor;
    const Vec2f at = where();
    tree->base = Vec3f(at.x, at.y, 0.0f);
    tree->rotation = randomUnit() * 360.0f;
    tree->size = sizes.next();
    tree->particleCount = particlesPerTree;
    tree->particles = particles;
    // Unlike placeOnTerrain, which uses 4 × size, the top is set 3 × size above the base here.
    tree->top = tree->base + Vec3f(0.0f, 0.0f, 3.0f) * tree->size;
    tree->state = Sprouting;
    trees.push_back(tree);
}

void Forest::plantRing(int count, float inner, float outer, float mean, float deviation, const ColorGenerator& trunk,
                       const ColorGenerator& leaf, float turns) {
    SizeSampler sizes(mean, deviation);
    for (int i = 0; i < count; ++i) {
        // t runs from 0 to (count - 1) / count. Example: count 10, radii 5 to 8, one turn: i 5
        // gives t 0.5, radius 6.5 and angle π.
        const float t = float(i) / float(count);
        const float r = inner + (outer - inner) * t;
        const float a = 2.0f * float(M_PI) * turns * t;
        plant([r, a] { return Vec2f(r * std::cos(a), r * std::sin(a)); }, sizes, trunk, leaf);
    }
}

void Forest::plantScattered(int count, float inner, float outer, float mean, float deviation,
                            const ColorGenerator& trunk, const ColorGenerator& leaf) {
    SizeSampler sizes(mean, deviation);
    // Each call draws a new point from the global generator, after that plant's colours.
    const auto where = [inner, outer] { return randomPointInRing(inner, outer); };
    for (int i = 0; i < count; ++i) plant(where, sizes, trunk, leaf);
}

// ---------------------------------------------------------------------------
// Pulse, teardown, terrain

void Forest::pulse() {
    // The pulse height ramps up from this clock value over pulseRamp.
    pulseStart = clock;
    for (RefPtr<Tree>& tree : trees) {
        if (tree->state == Grown) {
            tree->state = Pulsing;
            tree->timeInState = 0.0f;
        } else {
            // Only Grown trees pulse; any other tree is logged and keeps its state.
            logError("Tree is unable to pulse, currently at state %d", tree->state);
        }
    }
}

void Forest::teardown() {
    if (infoBox && featureActive) {
        infoBox->deactivateFeature(String(kInstancedFeature));
        featureActive = false;
    }
    // The fade starts falling from here. Every tree withers whatever its state, then goes Hidden.
    teardownStart = clock;
    for (RefPtr<Tree>& tree : trees) {
        tree->state = Withering;
        tree->timeInState = 0.0f;
    }
}

void Forest::placeOnTerrain(Terrain* terrain) {
    if (!terrain) return;
    for (RefPtr<Tree>& tree : trees) tree->placeOnTerrain(terrain);
    // A clock of -1 is never reached, so the next instanced pass rebuilds all matrices for the new
    // heights.
    matricesClock = -1.0f;
}

// ---------------------------------------------------------------------------
// Drawing

float Forest::pulseValue() const { return smoothStep(pulseStart, pulseStart + pulseRamp, clock) * 10.0f; }

Vec3f Forest::treeScale(const Tree& tree) const {
    Vec3f s(1.0f, 1.0f, 1.0f);
    // growMode 0 grows the plant in width only and 4 in all axes; any other mode shows it full
    // size at once. Example: mode 4, fade 0.5, size 0.8 gives 0.4 per axis.
    if (growMode == 0)
        s = Vec3f(fade, fade, 1.0f);
    else if (growMode == 4)
        s = Vec3f(fade, fade, fade);
    return s * tree.size;
}

void Forest::render(RenderInfo& renderInfo) {
    // Nothing is drawn while the fade is 0.
    if (type != None && fade > 0.0f) drawTrees(renderInfo, false, false);
}

void Forest::renderObstructor(RenderInfo& renderInfo) {
    if (type != None && fade > 0.0f) drawTrees(renderInfo, false, false);
}

void Forest::renderShadow(RenderInfo& renderInfo) {
    // Shadows are drawn even at fade 0.
    if (type != None) drawTrees(renderInfo, false, true);
}

void Forest::renderGlare(RenderInfo& renderInfo) {
    if (type == None || fade <= 0.0f) return;
    // Only Flowers and the types after it glow as meshes; the particle burst glows for every type.
    if (type >= Flowers) drawTrees(renderInfo, true, false);
    if (particles) particles->renderAt(renderInfo, true, clock);
}

void Forest::drawTrees(RenderInfo& renderInfo, bool glow, bool lightDistance) {
    const float pulse = pulseValue();
    const float fraction = drawFraction();
    // In the instanced path, culling happens while the instance buffers are refilled.
    if (instancing && type >= Spooky) {
        drawInstanced(renderInfo, glow, lightDistance, pulse, fraction);
        return;
    }
    const float radius = cullRadius();
    for (RefPtr<Tree>& tree : trees) {
        // Each tree is tested as a sphere of cullRadius around its base.
        if (renderInfo.sphereInFrustum(tree->base, radius) == 0) continue;
        drawTreeMeshes(*tree, renderInfo, trunkMeshes, tree->trunkColor, glow, lightDistance, pulse, fraction);
        drawTreeMeshes(*tree, renderInfo, leafMeshes, tree->leafColor, glow, lightDistance, pulse, fraction);
    }
}

void Forest::drawTreeMeshes(Tree& tree, RenderInfo& renderInfo, Vector<RefPtr<MeshGraphics>, 10>& meshes,
                            const Vec4f& colour, bool glow, bool lightDistance, float pulse, float fraction) {
    // A tree is skipped only when the fade is 0 and it is Hidden or Sprouting.
    if (fade <= 0.0f && (tree.state == Hidden || tree.state == Sprouting)) return;
    const Vec3f scale = treeScale(tree);
    const float angle = tree.rotation + spin();
    for (RefPtr<MeshGraphics>& mesh : meshes) {
        // Spooky draws no mesh whose name starts with "Leaves".
        if (type == Spooky && std::strncmp(mesh->nameRef().c_str(), "Leaves", 6) == 0) continue;
        mesh->pulseHeight = pulse;
        mesh->setRotation(Vec4f(0.0f, 0.0f, 1.0f, angle));
        mesh->setPosition(tree.base);
        mesh->setScale(scale);
        mesh->setColor(colour);
        if (lightDistance)
            mesh->renderWithShader(renderInfo, String("LightDistanceToColor"));
        else if (glow)
            mesh->renderWithShader(renderInfo, String("flowers_glow"));
        else
            mesh->render(renderInfo, 0, int(float(mesh->getVertexCount()) * fraction));
    }
}

void Forest::ensureBuffers() {
    if (!trunkInstances) trunkInstances = RefPtr<InstanceBuffer>(new InstanceBuffer());
    if (!leafInstances) leafInstances = RefPtr<InstanceBuffer>(new InstanceBuffer());
}

void Forest::rebuildInstances(RenderInfo& renderInfo) {
    ensureBuffers();
    // Emptied in place: the records' storage stays for the next pass.
    trunkInstances->removeAll();
    leafInstances->removeAll();
    // Several passes in one frame share the same clock and planting, so they reuse the matrices.
    if (clock != matricesClock || planting != matricesPlanting) {
        // Once per frame: the fade and the spin change only with the clock.
        const float turn = spin();
        const Vec3f up(0.0f, 0.0f, 1.0f);
        for (RefPtr<Tree>& tree : trees) {
            // unscaled is passed along with the scaled model matrix for every instance.
            tree->unscaled = Mat4f::translation(tree->base) * Mat4f::rotation(up, tree->rotation + turn);
            tree->model = tree->unscaled * Mat4f::scaling(treeScale(*tree));
        }
        matricesClock = clock;
        matricesPlanting = planting;
    }
    const float radius = cullRadius();
    for (RefPtr<Tree>& tree : trees) {
        if (renderInfo.sphereInFrustum(tree->base, radius) == 0) continue;
        trunkInstances->add(tree->model, tree->unscaled);
        // The record's extra floats carry that instance's RGBA colour.
        float* t = trunkInstances->records.last().extra;
        t[0] = tree->trunkColor.x;
        t[1] = tree->trunkColor.y;
        t[2] = tree->trunkColor.z;
        t[3] = tree->trunkColor.w;
        leafInstances->add(tree->model, tree->unscaled);
        float* l = leafInstances->records.last().extra;
        l[0] = tree->leafColor.x;
        l[1] = tree->leafColor.y;
        l[2] = tree->leafColor.z;
        l[3] = tree->leafColor.w;
    }
}

void Forest::drawInstanced(RenderInfo& renderInfo, bool glow, bool lightDistance, float pulse, float fraction) {
    rebuildInstances(renderInfo);
    trunkInstances->upload(renderInfo);
    leafInstances->upload(renderInfo);
    // Trunks and leaves are culled together, so both buffers are empty or neither is.
    if (!trunkInstances->hasInstances() || !leafInstances->hasInstances()) return;
    // param.x hands the pulse height to the instanced shaders.
    trunkInstances->param.x = pulse;
    leafInstances->param.x = pulse;
    trunkInstances->drawFraction = fraction;
    drawMeshesInstanced(renderInfo, trunkMeshes, trunkInstances.get(), glow, lightDistance);
    leafInstances->drawFraction = fraction;
    drawMeshesInstanced(renderInfo, leafMeshes, leafInstances.get(), glow, lightDistance);
}

void Forest::drawMeshesInstanced(RenderInfo& renderInfo, Vector<RefPtr<MeshGraphics>, 10>& meshes,
                                 InstanceBuffer* buffer, bool glow, bool lightDistance) {
    for (RefPtr<MeshGraphics>& mesh : meshes) {
        if (lightDistance)
            mesh->renderInstancedWithShader(renderInfo, buffer, String("LightDistanceToColor_instanced"));
        else if (glow)
            mesh->renderInstancedWithShader(renderInfo, buffer, String("flowers_glow_instanced"));
        else
            mesh->renderInstanced(renderInfo, buffer);
    }
}
