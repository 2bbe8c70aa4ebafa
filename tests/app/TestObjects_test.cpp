// The test objects without a real GL: the star quads' angles over time and
// their draws, the logic twin's messages and target kind, and Silly's
// instance matrices, attribute locations and single instanced draw.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "FakeGLContextFixture.h"
#include "FakeGLPrograms.h"
#include "Graphics/Silly.h"
#include "Graphics/TestMaster.h"
#include "Logic/LogicEngine.h"
#include "Logic/MessageBoard.h"
#include "Logic/MessageValue.h"
#include "Mat4f"
#include "TestSupport.h"
#include "core/QuickXmlTreeVisitor.h"
#include "graphics/GraphicsEngine.h"
#include "graphics/RenderInfo.h"

namespace {

using kvtest::FakeGL;
using kvtest::StderrCapture;

void visit(const std::string& xml, const char* element, const std::function<void(TreeVisitor&)>& fn) {
    QuickXmlTreeVisitor v(reinterpret_cast<const uint8_t*>(xml.data()), xml.size(), nullptr, nullptr);
    v.enter(element);
    fn(v);
}

class TestObjectsFake : public kvtest::FakeGLContextFixture {
protected:
    // The version has to be set before the fixture's SetUp, because that is when the fake context
    // is created, and the engines have to be built after it. The empty vertex and fragment sources
    // for the three shader names let program loading find its files; acceptEveryProgram lets them
    // compile and link.
    void install(const char* version) {
        FakeGL::install().version = version;
        kvtest::acceptEveryProgram();
        kvtest::FakeGLContextFixture::SetUp();
        for (const char* p : {"white", "red2d", "red2d_es3"}) {
            system.add((std::string("shaders/") + p + ".vert").c_str(), "void main() {}\n");
            system.add((std::string("shaders/") + p + ".frag").c_str(), "void main() {}\n");
        }
        engine.reset(new GraphicsEngine(&system, nullptr, "world"));
        logic.reset(new LogicEngine(&system, "world"));
    }
    // Left empty so that each test calls install with its own GL version first.
    void SetUp() override {}
    // The test objects are released first, then the engines, and the fixture's context last.
    void TearDown() override {
        twin.reset();
        master.reset();
        silly.reset();
        logic.reset();
        engine.reset();
        kvtest::FakeGLContextFixture::TearDown();
    }
    void makeMaster() {
        master.reset(new TestMaster());
        // A failing ASSERT_EQ here returns only from the lambda; the test itself goes on.
        visit("<TestMaster name=\"tests\"/>", "TestMaster", [&](TreeVisitor& v) {
            ASSERT_EQ(master->initialize(&system, context.get(), engine.get(), v, false), 0);
        });
    }
    int makeTwin(const std::string& target) {
        twin.reset(new TestMasterLogic());
        int r = -1;
        visit("<TestMasterLogic name=\"driver\" target=\"" + target + "\"/>", "TestMasterLogic", [&](TreeVisitor& v) {
            r = twin->deSerialize(&system, nullptr, engine.get(), nullptr, logic.get(), v, false);
        });
        return r;
    }
    // Dispatching at once means the target's handlers have run by the time post returns.
    void post(const char* name, const char* text) {
        logic->getMessageBoard()->post(String(name)).setString(String(text));
        logic->getMessageBoard()->dispatch();
    }

    std::unique_ptr<GraphicsEngine> engine;
    std::unique_ptr<LogicEngine> logic;
    std::unique_ptr<TestMaster> master;
    std::unique_ptr<TestMasterLogic> twin;
    std::unique_ptr<Silly> silly;
};

TEST_F(TestObjectsFake, TestMasterStarQuadsTurnAndDrawInBothPasses) {
    install("3.3 fake");
    makeMaster();
    ASSERT_EQ(makeTwin("tests"), 0);
    post("driver:AddTest", "starquads");  // compared exactly
    EXPECT_TRUE(master->tests.empty());
    post("driver:AddTest", "StarQuads");
    // One StarQuads request adds eight quads, and the angle grows by 45 degrees per index.
    ASSERT_EQ(master->tests.size(), 8u);
    EXPECT_EQ(master->tests[3]->angle, 135.0f);
    // Quad 3 stands on the ring of radius 200.
    Mat4f m = TestMaster::modelOf(*master->tests[3]);
    const float c = std::cos(135.0f * float(M_PI) / 180.0f), s = std::sin(135.0f * float(M_PI) / 180.0f);
    EXPECT_NEAR(m(0, 3), -200.0f * s, 1e-3f);
    EXPECT_NEAR(m(1, 3), 200.0f * c, 1e-3f);
    // Two seconds take the angle from 135 to 205, so the quads turn 35 degrees per second.
    engine->animate(2.0f);
    EXPECT_FLOAT_EQ(master->tests[3]->angle, 205.0f);
    // Added again: sixteen, the new eight at the initial angles.
    post("driver:AddTest", "StarQuads");
    ASSERT_EQ(master->tests.size(), 16u);
    // Index 11 is the fourth quad of the second batch, so it starts at the same 135 degrees as
    // index 3.
    EXPECT_EQ(master->tests[11]->angle, 135.0f);

    RenderInfo ri;
    ri.setGLContext(context.get());
    fake().clearCalls();
    master->render(ri);
    // Each of the sixteen quads makes one glDrawElements call, and renderGlare must make the same
    // number.
    const size_t normal = fake().callsStartingWith("glDrawElements").size();
    EXPECT_EQ(normal, 16u);
    fake().clearCalls();
    master->renderGlare(ri);
    EXPECT_EQ(fake().callsStartingWith("glDrawElements").size(), normal);
}

TEST_F(TestObjectsFake, TestMasterLogicNeedsATestMaster) {
    install("3.3 fake");
    makeMaster();
    silly.reset(new Silly());
    visit("<Silly name=\"silly\"/>", "Silly",
          [&](TreeVisitor& v) { ASSERT_EQ(silly->initialize(&system, context.get(), engine.get(), v, false), 0); });
    visit("<Silly name=\"silly\"/>", "Silly", [&](TreeVisitor& v) { silly->deSerialize(v, false); });
    // "missing" names no object, and "silly" names an object that is not a TestMaster. In both
    // cases deSerialize returns 1 and logs the name it could not find.
    for (const char* target : {"missing", "silly"}) {
        StderrCapture err;
        EXPECT_EQ(makeTwin(target), 1);
        EXPECT_NE(err.text().find(std::string("Unable to find TestMaster ") + target), std::string::npos);
    }
    ASSERT_EQ(makeTwin("tests"), 0);
    StderrCapture err;
    // An unknown test name only logs a message.
    post("driver:AddTest", "Spheres");
    EXPECT_NE(err.text().find("TestMasterLogic doesn't recognize the test \"Spheres\""), std::string::npos);
}

TEST(Silly, InstanceMatricesFormATurningGrid) {
    // k runs over 64 columns (k % 64) and 64 rows (k / 64). Each offset is index/33 - 1 + 1/64,
    // and the angle is k·360/4096. For example, k = 64 gives column 0, row 1 and 5.625 degrees; k
    // = 4095 gives 359.912109375 degrees.
    const struct {
        int k;
        float x, y, angle;
    } cases[] = {{0, -0.984375f, -0.984375f, 0.0f},
                 {64, -0.984375f, float(1.0 / 33.0 - 1.0 + 0.015625), 5.625f},
                 {4095, float(63.0 / 33.0 - 1.0 + 0.015625), float(63.0 / 33.0 - 1.0 + 0.015625), 359.912109375f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.k);
        const Mat4f m = Silly::instanceMatrix(c.k, 4096);
        EXPECT_FLOAT_EQ(m(0, 3), c.x);
        EXPECT_FLOAT_EQ(m(1, 3), c.y);
        const float a = c.angle * float(M_PI) / 180.0f;
        // The upper-left block is a turn about z, so column 0 holds (cos, sin).
        EXPECT_NEAR(m(0, 0), std::cos(a), 1e-5f);
        EXPECT_NEAR(m(1, 0), std::sin(a), 1e-5f);
    }
}

TEST_F(TestObjectsFake, SillyDrawsAllInstancesInOneCallAtFixedLocations) {
    install("3.3 fake");
    silly.reset(new Silly());
    {
        // The debug log has to be on for the "Advanced shaders!" line to reach stderr.
        kvtest::DebugLog debug;
        StderrCapture err;
        visit("<Silly name=\"silly\"/>", "Silly",
              [&](TreeVisitor& v) { ASSERT_EQ(silly->initialize(&system, context.get(), engine.get(), v, false), 0); });
        EXPECT_NE(err.text().find("Advanced shaders!"), std::string::npos);
    }
    EXPECT_EQ(silly->instanceCount, 4096);
    RenderInfo ri;
    ri.setGLContext(context.get());
    fake().clearCalls();
    silly->render(ri);
    const std::vector<std::string> draws = fake().callsStartingWith("glDrawElementsInstanced");
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_NE(draws[0].find("4096"), std::string::npos) << draws[0];
    // The opening parenthesis keeps this prefix from matching glDrawElementsInstanced, so it
    // checks that no plain per-instance draws were made.
    EXPECT_TRUE(fake().callsStartingWith("glDrawElements(").empty());
}

TEST_F(TestObjectsFake, SillyBindsItsAttributeLocationsBeforeLinking) {
    // Each version needs a fresh context, so every pass calls install and then tears the fixture
    // down by hand.
    for (const char* version : {"3.3 fake", "2.1 fake"}) {
        SCOPED_TRACE(version);
        install(version);
        silly.reset(new Silly());
        kvtest::DebugLog debug;
        StderrCapture err;
        visit("<Silly/>", "Silly",
              [&](TreeVisitor& v) { ASSERT_EQ(silly->initialize(&system, context.get(), engine.get(), v, false), 0); });
        const std::vector<std::string> binds = fake().callsStartingWith("glBindAttribLocation");
        ASSERT_EQ(binds.size(), 2u);
        // Both versions bind a_vertex to 0 and a_matrix to 1.
        EXPECT_NE(binds[0].find("0, \"a_vertex\")"), std::string::npos) << binds[0];
        EXPECT_NE(binds[1].find("1, \"a_matrix\")"), std::string::npos) << binds[1];
        EXPECT_EQ(silly->matrixAttribute.location(), 1);
        if (std::string(version) == "2.1 fake") {
            RenderInfo ri;
            ri.setGLContext(context.get());
            fake().clearCalls();
            // On 2.1 two renders draw nothing, and the "no instanced drawing" warning appears only
            // once across both calls.
            silly->render(ri);
            silly->render(ri);
            EXPECT_TRUE(fake().callsStartingWith("glDraw").empty());
            const std::string text = err.text();
            EXPECT_NE(text.find("Primitive shaders!"), std::string::npos);
            const size_t first = text.find("no instanced drawing");
            ASSERT_NE(first, std::string::npos);
            EXPECT_EQ(text.find("no instanced drawing", first + 1), std::string::npos);
        }
        // These resets mirror TearDown. No master or twin is made in this test, so they are not
        // reset here.
        silly.reset();
        logic.reset();
        engine.reset();
        kvtest::FakeGLContextFixture::TearDown();
    }
    // The fixture is set up again so that TearDown's call to the fixture's TearDown has a context
    // to release.
    kvtest::FakeGLContextFixture::SetUp();
}

}  // namespace
