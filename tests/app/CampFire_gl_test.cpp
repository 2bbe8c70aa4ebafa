// The camp fire's flames and the test objects on a real Mesa context with
// the main package's programs: flames added over a dark frame and mirrored
// layers flipped; Silly's squares at the instance centres where the context
// instances (nothing, with one line, where it does not), "a_matrix" at
// location 1 in the linked program (red2d_es3 on GL 3 and later, red2d on
// legacy21); the star quads in the normal and the
// glare pass; the test scene of tests/data/test_objects loaded and run with
// the main package's shaders beside it.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "EglFixture.h"
#include "EngineObjectLoaders.h"
#include "GLContextFixture.h"
#include "Graphics/Flames.h"
#include "Graphics/Silly.h"
#include "Graphics/TestMaster.h"
#include "Logic/LogicEngine.h"
#include "TestSupport.h"
#include "core/QuickXmlTreeVisitor.h"
#include "gl/GLFunctions.h"
#include "gl/GLStateImpl.h"
#include "gl/ShaderProgram.h"
#include "graphics/GraphicsEngine.h"
#include "graphics/RenderInfo.h"

namespace {

class TestObjectsOnContext : public kvtest::GLContextFixture {
protected:
    static constexpr int kSize = 64;
    void SetUp() override {
        kvtest::GLContextFixture::SetUp();
        if (HasFatalFailure()) return;
        for (const char* file : {"shaders/Flames.vert", "shaders/Flames.frag", "textures/flame_sequence.png",
                                 "shaders/red2d.vert", "shaders/red2d.frag", "shaders/red2d_es3.vert",
                                 "shaders/red2d_es3.frag", "shaders/white.vert", "shaders/white.frag"}) {
            system.addMain(file);
            ASSERT_FALSE(system.files.get(String(file)).empty()) << file;
        }
        info.setGLContext(context.get());
        engine.reset(new GraphicsEngine(&system, context.get(), "world"));
    }
    void TearDown() override {
        flames.reset();
        silly.reset();
        master.reset();
        engine.reset();
        kvtest::GLContextFixture::TearDown();
    }
    void clear(float level) {
        gl.ClearColor(level, level, level, 1);
        gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    // Red of the pixel at (x, y) of the resized frame, bottom row 0.
    static int red(const std::vector<uint8_t>& rgba, int width, int x, int y) {
        return rgba[size_t((y * width + x) * 4)];
    }
    // The red-weighted mean column of the frame.
    static double meanColumn(const std::vector<uint8_t>& rgba, int width, int height, int floor) {
        double sum = 0, weight = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const int r = red(rgba, width, x, y) - floor;
                if (r <= 0) continue;
                sum += (x + 0.5) * r;
                weight += r;
            }
        return weight > 0 ? sum / weight : -1.0;
    }

    RenderInfo info;
    std::unique_ptr<GraphicsEngine> engine;
    std::unique_ptr<Flames> flames;
    std::unique_ptr<Silly> silly;
    std::unique_ptr<TestMaster> master;
};

TEST_F(TestObjectsOnContext, FlamesAddOverADarkFrameAndMirroredLayersFlip) {
    resizeFramebuffer(kSize, kSize);
    info.setCamera(Vec3f(0, -4, 1), Vec3f(0, 1, 0), Vec3f(0, 0, 1), 0.1f, 100.0f, 60.0f, 1.0f);
    flames.reset(new Flames());
    flames->init(&system, context.get(), String("flame_sequence.png"), 6, Vec3f(0, 0, 0));
    flames->addLayer(false, 0.0f, 1.9f);
    const int floor = 25;  // the dark frame: 0.1 of full red
    clear(0.1f);
    flames->render(info);
    const std::vector<uint8_t> upright = readPixels(kSize, kSize);
    // The flame's body is lit, the frame around it keeps its dark.
    int lit = 0;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            const int r = red(upright, kSize, x, y);
            EXPECT_GE(r, floor - 1);
            if (r > 120) ++lit;
        }
    EXPECT_GT(lit, 20);
    EXPECT_LE(red(upright, kSize, 0, kSize - 1), floor + 1);
    EXPECT_LE(red(upright, kSize, kSize - 1, 0), floor + 1);
    // The same frame mirrored lands on the other side of the centre line.
    flames->layers[0]->mirrored = true;
    clear(0.1f);
    flames->render(info);
    const std::vector<uint8_t> mirrored = readPixels(kSize, kSize);
    const double a = meanColumn(upright, kSize, kSize, floor), b = meanColumn(mirrored, kSize, kSize, floor);
    ASSERT_GT(a, 0.0);
    EXPECT_NEAR(a + b, double(kSize), 0.75) << a << " " << b;
    EXPECT_GT(std::abs(a - kSize / 2.0), 0.3) << "frame 0 leans to one side";
    EXPECT_EQ(context->getCurrentVAO(), context->getDefaultVAO());
}

TEST_F(TestObjectsOnContext, SillyDrawsItsGridWhereTheContextInstances) {
    const int size = 512;
    resizeFramebuffer(size, size);
    kvtest::DebugLog debug;
    kvtest::StderrCapture err;
    silly.reset(new Silly());
    std::string xml = "<Silly name=\"silly\"/>";
    QuickXmlTreeVisitor v(reinterpret_cast<const uint8_t*>(xml.data()), xml.size(), nullptr, nullptr);
    v.enter("Silly");
    ASSERT_EQ(silly->initialize(&system, context.get(), engine.get(), v, false), 0);
    ASSERT_TRUE(silly->program && silly->program->glName() != 0);
    // Both programs keep the matrix at location 1 once linked.
    EXPECT_EQ(gl.GetAttribLocation(silly->program->glName(), "a_matrix"), 1);
    EXPECT_EQ(gl.GetAttribLocation(silly->program->glName(), "a_vertex"), 0);
    clear(0.0f);
    silly->render(info);
    silly->render(info);
    const std::vector<uint8_t> frame = readPixels(size, size);
    const std::string text = err.text();
    const bool instances = context->capabilities().hasFeature(0);
    if (context->capabilities().majorVersion >= 3)
        EXPECT_NE(text.find("Advanced shaders!"), std::string::npos);
    else
        EXPECT_NE(text.find("Primitive shaders!"), std::string::npos);
    const int cells[][2] = {{0, 0}, {0, 63}, {63, 0}, {63, 63}, {17, 40}};
    for (const auto& c : cells) {
        const int i = c[0], j = c[1];
        const int px = int((j / 33.0 + 0.015625) * size / 2.0), py = int((i / 33.0 + 0.015625) * size / 2.0);
        SCOPED_TRACE(std::to_string(i) + "," + std::to_string(j));
        EXPECT_EQ(red(frame, size, px, py), instances ? 255 : 0);
        EXPECT_EQ(red(frame, size, px + 4, py), 0) << "the gap to the next square";
    }
    const size_t first = text.find("no instanced drawing");
    EXPECT_EQ(first == std::string::npos, instances);
    if (first != std::string::npos) {
        EXPECT_EQ(text.find("no instanced drawing", first + 1), std::string::npos);
    }
}

TEST_F(TestObjectsOnContext, StarQuadsShowInTheNormalAndTheGlarePass) {
    resizeFramebuffer(kSize, kSize);
    info.setCamera(Vec3f(0, 0, 0), Vec3f(0, 1, 0), Vec3f(0, 0, 1), 1.0f, 1000.0f, 60.0f, 1.0f);
    master.reset(new TestMaster());
    std::string xml = "<TestMaster name=\"tests\"/>";
    QuickXmlTreeVisitor v(reinterpret_cast<const uint8_t*>(xml.data()), xml.size(), nullptr, nullptr);
    v.enter("TestMaster");
    ASSERT_EQ(master->initialize(&system, context.get(), engine.get(), v, false), 0);
    master->addTest(TestMaster::StarQuads);
    for (bool glare : {false, true}) {
        SCOPED_TRACE(glare);
        clear(0.0f);
        if (glare)
            master->renderGlare(info);
        else
            master->render(info);
        const std::vector<uint8_t> frame = readPixels(kSize, kSize);
        // Quad 0 straight ahead at 200 units: a white square round the centre.
        EXPECT_EQ(red(frame, kSize, kSize / 2, kSize / 2), 255);
        EXPECT_EQ(red(frame, kSize, 2, 2), 0);
    }
    // A quarter turn later quad 0 has left the centre for the side.
    master->animate(90.0f / 35.0f);
    clear(0.0f);
    master->render(info);
    const std::vector<uint8_t> frame = readPixels(kSize, kSize);
    EXPECT_EQ(red(frame, kSize, kSize / 2, kSize / 2), 255) << "quad 2 turned into view";
}

TEST_F(TestObjectsOnContext, TheTestSceneLoadsAndRuns) {
    const std::string dir = std::string(KV_TEST_DATA_DIR) + "/test_objects/scenes/";
    for (const char* doc : {"test_objects.xml", "test_objects_logic.xml"})
        system.add((std::string("scenes/") + doc).c_str(), kvtest::readFile(dir + doc));
    std::unique_ptr<LogicEngine> logic(new LogicEngine(&system, "world"));
    std::unique_ptr<EngineObjectLoader<LogicBase>> level(
        new EngineObjectLoader<LogicBase>(&system, engine.get(), logic.get()));
    {
        kvtest::DebugLog debug;
        kvtest::StderrCapture log;
        EXPECT_EQ(level->load("world", "scenes/test_objects_logic.xml", "Logic"), 0);
        const std::string text = log.text();
        // Silly always says which programs it took.
        EXPECT_TRUE(text.find("Advanced shaders!") != std::string::npos ||
                    text.find("Primitive shaders!") != std::string::npos)
            << text;
    }
    TestMaster* tests = dynamic_cast<TestMaster*>(engine->findGraphics(String("TestMaster")));
    ASSERT_TRUE(tests);
    resizeFramebuffer(kSize, kSize);
    info.setScreen(kSize, kSize, 1.0f);
    info.setCamera(Vec3f(0, 0, 0), Vec3f(0, 1, 0), Vec3f(0, 0, 1), 1.0f, 1000.0f, 60.0f, 1.0f);
    for (int frame = 0; frame < 20; ++frame) {
        logic->update(true, 0.1f);
        engine->animate(0.1f);
    }
    EXPECT_EQ(tests->tests.size(), 8u);
    clear(0.0f);
    context->enableLog();
    context->setCountDrawsPerName(true);
    GLStateImpl::drawsPerName().clear();
    kvtest::StderrCapture log;
    // The scene has no camera: the view is set after the pre-render pass,
    // which starts every frame from the identity.
    engine->renderGraphics(0, info);
    info.setCamera(Vec3f(0, 0, 0), Vec3f(0, 1, 0), Vec3f(0, 0, 1), 1.0f, 1000.0f, 60.0f, 1.0f);
    engine->renderGraphics(1, info);
    engine->renderGraphics(2, info);
    log.text();
    context->setCountDrawsPerName(false);
    HashMap<String, int>& draws = GLStateImpl::drawsPerName();
    EXPECT_EQ(draws.contains(String("TestMaster")) ? draws.get(String("TestMaster")) : 0, 8);
    // Silly (unnamed: it reads no attribute) draws once where the context instances.
    EXPECT_EQ(draws.contains(String("Silly")) ? draws.get(String("Silly")) : 0,
              context->capabilities().hasFeature(0) ? 1 : 0);
    GLStateImpl::drawsPerName().clear();
    level.reset();
    logic.reset();
    EXPECT_EQ(engine->findGraphics(String("TestMaster")), nullptr);
}

}  // namespace
