#pragma once
// TestMaster: a graphics object for trying out rendering set-ups. It starts
// empty and adds named tests when its logic twin asks. One test exists,
// "StarQuads": eight upright quads drawn with the program "white" in a ring
// of radius 200 around +z, turning at 35 degrees per second. Adding it twice
// gives sixteen quads, the second eight at the initial angles.
//
// XML: "TestMaster" ("name"); "TestMasterLogic" ("name", "target"), which
// observes "<name>:AddTest" with the test's name as text.
#include "AxisAngle"
#include "Logic/LogicBase.h"
#include "RefPtr"
#include "String"
#include "Vec3f"
#include "Vector"
#include "graphics/GraphicsLogic.h"
#include "graphics/GraphicsObject.h"
#include "graphics/IGlareRenderer.h"

class Geo;
struct Mat4f;
class Token;
class TreeBuilder;
class UniformSet;

struct TestQuad {
    TestQuad();
    ~TestQuad();
    RefPtr<Geo> geometry;
    Vec3f axis{0.0f, 0.0f, 0.0f};
    float angle = 0.0f;
    float speed = 0.0f;
    Vec3f scale{0.0f, 0.0f, 0.0f};
    Vec3f position{0.0f, 0.0f, 0.0f};
    RefPtr<UniformSet> program;
    AxisAngle baseRotation;
};

class TestMaster : public AnimatedGraphicsObject, public IGlareRenderer {
public:
    enum Test { StarQuads = 0 };

    TestMaster();
    ~TestMaster() override;
    TestMaster(const TestMaster&) = delete;
    TestMaster& operator=(const TestMaster&) = delete;

    void render(RenderInfo& info) override;
    int initialize(System* system, GLContext* context, GraphicsEngine* engine, TreeVisitor& visitor,
                   bool flag) override;
    void animate(float dt) override;
    int serialize(TreeBuilder& builder);
    int deSerialize(TreeVisitor& visitor, bool flag);
    void renderGlare(RenderInfo& ri) override { render(ri); }
    void setGlareColor(const Vec3f& color) override { glareColor = color; }
    const Vec3f* getGlareColor() override { return &glareColor; }

    // 0 adds the star quads; other types add nothing.
    void addTest(int testType);
    // The quad's model matrix (before the view-projection).
    static Mat4f modelOf(const TestQuad& q);

    Vec3f glareColor{0.0f, 0.0f, 0.0f};
    GLContext* context = nullptr;
    System* system = nullptr;
    Vector<RefPtr<TestQuad>, 10> tests;
    Vector<RefPtr<Token>, 10> tokens;
    GraphicsEngine* engine = nullptr;
};

class TestMasterLogic : public GraphicsLogic {
public:
    TestMasterLogic() : GraphicsLogic("TestMasterLogic") {}

    int deSerialize(System* system, AudioSystem* audio, GraphicsEngine* graphics, PhysicsEngine* physics,
                    LogicEngine* logic, TreeVisitor& visitor, bool flag) override;
    int serialize(TreeBuilder& builder);
};
