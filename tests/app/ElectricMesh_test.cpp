// The electric mesh on the recording fake GL: its phases over time (one
// long step passing several phases calls the callback once, also without
// one set), when it starts rising, and that nothing is drawn or advanced
// while it is inactive.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "FakeGLContextFixture.h"
#include "FakeGLPrograms.h"
#include "Graphics/ElectricMesh.h"
#include "TestSupport.h"
#include "core/QuickXmlTreeVisitor.h"
#include "graphics/GraphicsEngine.h"
#include "graphics/RenderInfo.h"

namespace {

using kvtest::FakeGL;
using kvtest::StderrCapture;

void expectVec(const Vec3f& got, const Vec3f& want, float tolerance = 1e-4f) {
    EXPECT_NEAR(got.x, want.x, tolerance);
    EXPECT_NEAR(got.y, want.y, tolerance);
    EXPECT_NEAR(got.z, want.z, tolerance);
}

class ElectricMeshFake : public kvtest::FakeGLContextFixture {
protected:
    void SetUp() override {
        FakeGL::install();
        kvtest::acceptEveryProgram();
        kvtest::FakeGLContextFixture::SetUp();
        for (const char* name : {"electric_mesh_color", "electric_mesh_multi"}) {
            system.add((std::string("shaders/") + name + ".vert").c_str(), "void main() {}\n");
            system.add((std::string("shaders/") + name + ".frag").c_str(), "void main() {}\n");
        }
        engine.reset(new GraphicsEngine(&system, context.get(), "world"));
        context->enableLog();
        context->setCountDrawsPerName(true);
        info.setGLContext(context.get());
        info.setScreen(64, 64, 1.0f);
        info.setCamera(Vec3f(0, 0, -10), Vec3f(0, 0, 1), Vec3f(0, 1, 0), 1.0f, 1000.0f, 60.0f, 1.0f);
        std::string xml = "<ElectricMesh name=\"beam\"/>";
        QuickXmlTreeVisitor v(reinterpret_cast<const uint8_t*>(xml.data()), xml.size(), nullptr, nullptr);
        v.enter("ElectricMesh");
        mesh.reset(new ElectricMesh());
        StderrCapture quiet;
        EXPECT_EQ(mesh->initialize(&system, context.get(), engine.get(), v, false), 0);
    }
    void TearDown() override {
        mesh.reset();
        engine.reset();
        context->setCountDrawsPerName(false);
        GLStateImpl::drawsPerName().clear();
        kvtest::FakeGLContextFixture::TearDown();
    }
    int draws() {
        auto* e = GLStateImpl::drawsPerName().find(String("ElectricMesh"));
        return e ? e->value : 0;
    }

    std::unique_ptr<GraphicsEngine> engine;
    std::unique_ptr<ElectricMesh> mesh;
    RenderInfo info;
};

TEST_F(ElectricMeshFake, PhasesOverTime) {
    int risen = 0;
    const Vec3f target(0.0f, 0.0f, 3.35f);
    const Vec3f base = mesh->baseColor();
    EXPECT_EQ(mesh->getName(), "beam");
    EXPECT_EQ(engine->findGraphics(String("beam")), mesh.get());
    mesh->setTarget(target);
    mesh->setActive(true, [&risen]() { ++risen; });
    // Before its first step: phase 0 with the constructor's values.
    EXPECT_EQ(mesh->phase, 0);
    expectVec(mesh->color, Vec3f());

    // Each row is one step from where the previous one left the mesh; half
    // of a smooth step is 0.5, s = 0.005 + 0.995 x 0.5.
    const float s = 0.5025f;
    const float fade = 1.0f - 0.0740741f;  // 1 - smoothStep(0, 3, 0.5)
    struct Row {
        float dt;
        int phase;
        Vec3f phaseScale;
        float colour;
        float rise;
        float texRatio;
        bool rising;
        int risen;
    } rows[] = {
        {1.5f, 1, Vec3f(0.005f, 0.005f, 1.0f), 0.5f, 0.0f, 0.0f, false, 0},
        {2.5f, 2, Vec3f(0.005f, s, 1.0f), 1.0f, 0.0f, 0.0f, false, 0},
        {2.0f, 3, Vec3f(s, 1.0f, 1.0f), 1.0f, 0.0f, 0.5f, false, 0},
        {2.5f, 4, Vec3f(1.0f, 1.0f, 1.0f), 1.0f, 0.5f, 1.0f, true, 0},
        {2.0f, 5, Vec3f(1.0f, 1.0f, 1.0f), 1.0f, 1.0f, 1.0f, true, 0},
        {1.0f, 6, Vec3f(1.0f, 1.0f, 1.0f), fade, 1.0f, 1.0f, true, 1},
        // Past the sequence: phase 7 holds the fade's end, faded to black,
        // though the last step inside the fade left it at 1 - 0.074.
        {3.0f, 7, Vec3f(1.0f, 1.0f, 1.0f), 0.0f, 1.0f, 1.0f, true, 1},
        {9.0f, 7, Vec3f(1.0f, 1.0f, 1.0f), 0.0f, 1.0f, 1.0f, true, 1},
    };
    int step = 0;
    for (const Row& r : rows) {
        SCOPED_TRACE(step++);
        mesh->animate(r.dt);
        EXPECT_EQ(mesh->phase, r.phase);
        expectVec(mesh->phaseScale, r.phaseScale);
        expectVec(mesh->color, base * r.colour);
        expectVec(mesh->currentOffset(), target * r.rise);
        EXPECT_NEAR(mesh->texRatio, r.texRatio, 1e-4f);
        EXPECT_EQ(mesh->hasStartedRising(), r.rising);
        EXPECT_EQ(risen, r.risen);
    }
    // A second start replaces the callback but never restarts the sequence.
    mesh->setActive(true, [&risen]() { risen += 10; });
    mesh->animate(20.0f);
    EXPECT_EQ(mesh->phase, 7);
    EXPECT_EQ(risen, 1);
}

TEST_F(ElectricMeshFake, OneLongStepPassesSeveralPhasesAndCallsOnce) {
    int risen = 0;
    mesh->setActive(true, [&risen]() { ++risen; });
    mesh->animate(12.0f);
    EXPECT_EQ(mesh->phase, 6);
    EXPECT_NEAR(mesh->phaseTime, 1.0f, 1e-4f);
    EXPECT_EQ(risen, 1);

    // Without a callback the sequence runs through just the same.
    ElectricMesh bare;
    bare.setActive(true, std::function<void()>());
    bare.animate(12.0f);
    EXPECT_EQ(bare.phase, 6);
    bare.animate(3.0f);
    EXPECT_EQ(bare.phase, 7);
}

TEST_F(ElectricMeshFake, InactiveNeitherDrawsNorAdvances) {
    mesh->animate(5.0f);
    mesh->render(info);
    mesh->renderGlare(info);
    EXPECT_EQ(mesh->phase, 0);
    EXPECT_EQ(draws(), 0);

    mesh->setActive(true, []() {});
    mesh->render(info);
    mesh->renderGlare(info);
    EXPECT_EQ(draws(), 2);
    // The glare vector is the square's size.
    mesh->setGlareColor(Vec3f(2.0f, 3.0f, 1.0f));
    expectVec(*mesh->getGlareColor(), Vec3f(2.0f, 3.0f, 1.0f));
    mesh->setActive(false, []() {});
    mesh->animate(1.0f);
    mesh->render(info);
    EXPECT_EQ(mesh->phase, 0);
    EXPECT_EQ(draws(), 2);
}

}  // namespace
