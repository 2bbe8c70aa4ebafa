#pragma once
// Forest: trees or flowers planted around the origin of a terrain level.
//
// The element "Forest" names a mesh document ("file", loaded from "scenes/")
// and tree sets ("Set": name, trunk, leaves, color); the logic twin picks one
// of nine forest types with startType, which replants: one lonely tree, a
// ring or spirals of trees, a thousand scattered trees or up to 40,000
// flowers. Each plant sprouts, grows for a second, may pulse (a burst of
// particles from its trunk when the pulse ends) and withers at teardown; the
// whole forest fades in over 2.5 s after a new type and out over 2.5 s after
// a teardown.
//
// The particle burst lives as long as something can show it: the next
// planting of another type releases it (its clock starts again, so the old
// burst would only be born again where its plants no longer stand; the tree
// types make their own), and after a teardown it goes with its last living
// particle. The lonely tree emits into the burst of the planting before it
// (with that planting's particles per tree: none after flowers), built again
// for its one tree when that burst was released.
//
// Plants are drawn with one instanced draw per mesh when the context offers
// instancing (except the lonely tree), else every plant draws every mesh,
// in the normal, shadow, glare and obstructor passes. The particle burst is
// drawn by a depth-sorted render proxy. z is up: plants stand in the x-y
// plane and take their z from the terrain.
#include <functional>

#include "HashMap"
#include "Logic/RenderCallback.h"
#include "Mat4f"
#include "RefPtr"
#include "String"
#include "Vec3f"
#include "Vec4f"
#include "Vector"
#include "graphics/GraphicsInfo.h"
#include "graphics/GraphicsObject.h"
#include "graphics/IGlareObstructor.h"
#include "graphics/IGlareRenderer.h"
#include "graphics/IShadowCaster.h"
#include "graphics/InstanceBuffer.h"

class IFeatureInfoBox;
class MeshGraphics;
class ParticleSystem;
class RenderProxy;
class Terrain;
class Token;
class TreeBuilder;

class Forest : public AnimatedGraphicsObject,
               public RenderCallback,
               public IGlareRenderer,
               public IShadowCaster,
               public IGlareObstructor {
public:
    enum ForestType {
        None = 0,
        Lonely = 1,
        Spooky = 2,
        SomeTrees = 3,
        LotsOfTrees = 4,
        BillionsOfTrees = 5,
        SomeFlowers = 6,
        Flowers = 7,
        LotsOfFlowers = 8,
        FlowersDeLuxe = 9,
    };
    enum TreeState { Hidden = 0, Sprouting = 1, Growing = 2, Grown = 3, Pulsing = 4, Pulsed = 5, Withering = 6 };

    struct TreeSet {
        String name;
        String trunk;
        String leaves;
        Vec3f color{0.0f, 0.0f, 0.0f};
        Vector<RefPtr<MeshGraphics>, 10> trunkMeshes;
        Vector<RefPtr<MeshGraphics>, 10> leafMeshes;
    };

    struct Tree {
        int state = Hidden;
        float durations[7] = {0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f};
        float age = 0.0f;
        float timeInState = 0.0f;
        Vec3f base{0.0f, 0.0f, 0.0f};
        Vec3f top{0.0f, 0.0f, 0.0f};
        float rotation = 0.0f;
        float size = 0.0f;
        Vec4f trunkColor{0.0f, 0.0f, 0.0f, 0.0f};
        Vec4f leafColor{0.0f, 0.0f, 0.0f, 0.0f};
        RefPtr<ParticleSystem> particles;
        int particleCount = 0;
        // The instance matrices of the current frame (see rebuildInstances).
        Mat4f model;
        Mat4f unscaled;

        // Moves through the timed states; leaving Pulsing emits the burst.
        void animate(float dt);
        // z from the terrain's height under the plant; null changes nothing.
        void placeOnTerrain(Terrain* terrain);
    };

    // A function giving a plant's colour; empty means the default colour.
    typedef std::function<Vec4f()> ColorGenerator;

    static const Vec4f kDefaultTrunkColor;
    static const Vec4f kDefaultLeafColor;

    Forest();
    ~Forest() override;
    Forest(const Forest&) = delete;
    Forest& operator=(const Forest&) = delete;

    void render(RenderInfo& info) override;
    int initialize(System* system, GLContext* context, GraphicsEngine* engine, TreeVisitor& visitor,
                   bool flag) override;
    void renderCallback(int, RenderInfo&) override {}
    void renderShadow(RenderInfo& info) override;
    void renderGlare(RenderInfo& info) override;
    void setGlareColor(const Vec3f& color) override { glareColor = color; }
    const Vec3f* getGlareColor() override { return &glareColor; }
    void renderObstructor(RenderInfo& info) override;
    void animate(float dt) override;
    int serialize(TreeBuilder& builder);
    int deSerialize(TreeVisitor& visitor, bool flag);

    void startType(ForestType newType);
    void pulse();
    void teardown();
    void placeOnTerrain(Terrain* terrain);

    // The drawing values of the current state.
    float pulseValue() const;
    float spin() const { return growMode == 0 ? 1440.0f * fade : 0.0f; }
    float drawFraction() const { return growMode == 1 ? fade : 1.0f; }
    float cullRadius() const { return type > SomeFlowers ? 1.0f : 2.0f; }
    Vec3f treeScale(const Tree& tree) const;

    int growMode = 1;
    float fade = 0.0f;
    IFeatureInfoBox* infoBox = nullptr;
    bool featureActive = false;
    float fadeDuration = 2.5f;
    float teardownStart;
    float pulseStart;
    float pulseRamp = 2.0f;
    bool instancing = false;
    Vec3f glareColor{0.0f, 0.0f, 0.0f};
    System* system = nullptr;
    GraphicsEngine* engine = nullptr;
    Vector<RefPtr<Token>, 10> tokens;
    String file;
    HashMap<String, RefPtr<TreeSet>> sets;
    ForestType type = None;
    String seedPoints;
    Vector<RefPtr<Tree>, 10> trees;
    Vector<RefPtr<MeshGraphics>, 10> trunkMeshes;
    Vector<RefPtr<MeshGraphics>, 10> leafMeshes;
    // Made on first use: building a GL buffer needs a current context.
    RefPtr<InstanceBuffer> trunkInstances;
    RefPtr<InstanceBuffer> leafInstances;
    float clock = 0.0f;
    int particlesPerTree = 1000;
    RefPtr<ParticleSystem> particles;
    // Whether a planting has made a particle system (the lonely tree builds
    // one again only then: planted first, it has none).
    bool particlesMade = false;
    RefPtr<RenderProxy> proxy;
    // The frame the plants' instance matrices were computed for: every pass
    // of a frame shares them, each pass still culls against its own view.
    float matricesClock = -1.0f;
    int matricesPlanting = -1;
    int planting = 0;

    void drawTrees(RenderInfo& info, bool glow, bool lightDistance);
    void rebuildInstances(RenderInfo& info);

private:
    void useTreeSet(const String& set, const String& program);
    void createParticles(int plants, int perTree);
    // Drops the particle system from the forest and its plants: its lists and
    // its GL buffer go with it.
    void releaseParticles();
    void plantRing(int count, float inner, float outer, float mean, float deviation, const ColorGenerator& trunk,
                   const ColorGenerator& leaf, float turns);
    void plantScattered(int count, float inner, float outer, float mean, float deviation, const ColorGenerator& trunk,
                        const ColorGenerator& leaf);
    // Plants one tree at the point where() gives, with the next size of the
    // sampler.
    template <class Where, class Sizes>
    void plant(const Where& where, Sizes& sizes, const ColorGenerator& trunk, const ColorGenerator& leaf);
    void drawTreeMeshes(Tree& tree, RenderInfo& info, Vector<RefPtr<MeshGraphics>, 10>& meshes, const Vec4f& colour,
                        bool glow, bool lightDistance, float pulse, float fraction);
    void drawInstanced(RenderInfo& info, bool glow, bool lightDistance, float pulse, float fraction);
    void drawMeshesInstanced(RenderInfo& info, Vector<RefPtr<MeshGraphics>, 10>& meshes, InstanceBuffer* buffer,
                             bool glow, bool lightDistance);
    void ensureBuffers();
};
