// ParticleSystem on a real Mesa context with the main package's "particle"
// program and "ember.png": a burst particle is drawn as a soft point sprite
// (brightest at its centre, which needs gl_PointCoord, so point sprites on
// compatibility contexts), counted as one draw of "ParticleSystem"; the
// scene element draws its respawned particles through the engine's frame.
#include "Graphics/ParticleSystem.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "EglFixture.h"
#include "GLContextFixture.h"
#include "core/QuickXmlTreeVisitor.h"
#include "gl/GLFunctions.h"
#include "gl/GLStateImpl.h"
#include "graphics/GraphicsEngine.h"
#include "graphics/RenderInfo.h"

namespace {

class ParticlesOnContext : public kvtest::GLContextFixture {
protected:
    void SetUp() override {
        kvtest::GLContextFixture::SetUp();
        if (HasFatalFailure()) return;
        for (const char* file : {"shaders/particle.vert", "shaders/particle.frag", "textures/ember.png"}) {
            system.addMain(file);
            ASSERT_FALSE(system.files.get(String(file)).empty()) << file;
        }
        info.setGLContext(context.get());
        engine.reset(new GraphicsEngine(&system, context.get(), "world"));
    }
    void TearDown() override {
        particles.reset();
        engine.reset();
        kvtest::GLContextFixture::TearDown();
    }

    void clear() {
        gl.ClearColor(0, 0, 0, 1);
        gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    int red(int x, int y) { return int(pixel(x, y) >> 24); }
    int draws() {
        HashMap<String, int>& counts = GLStateImpl::drawsPerName();
        return counts.contains(String("ParticleSystem")) ? counts.get(String("ParticleSystem")) : 0;
    }

    std::unique_ptr<GraphicsEngine> engine;
    std::unique_ptr<ParticleSystem> particles;
    RenderInfo info;
};

TEST_F(ParticlesOnContext, ABurstParticleIsASoftSprite) {
    particles.reset(new ParticleSystem());
    ASSERT_EQ(particles->setup(&system, engine.get(), String("particle"), 4, 5.0f), 4);
    ASSERT_TRUE(particles->program);
    particles->setColors(Vec3f(1, 1, 1), Vec3f(1, 1, 1));
    ASSERT_EQ(particles->emitFrom(
                  1, []() { return Vec3f(0, 0, 0); }, []() { return Vec3f(0, 0, 0); }, 0.0f),
              1);
    context->enableLog();
    context->setCountDrawsPerName(true);
    int before = draws();

    // A viewer at the origin: 5 x 1.1 = 5.5 pixels, at the centre of the
    // 16-pixel frame.
    clear();
    particles->render(info);
    EXPECT_EQ(draws(), before + 1);
    context->setCountDrawsPerName(false);
    EXPECT_GT(red(7, 7), 120);
    EXPECT_GT(red(7, 7), red(6, 7) + 40) << "the sprite fades towards its rim";
    EXPECT_EQ(red(3, 7), 0);
    EXPECT_EQ(red(0, 0), 0);
    // The vertex array went back to the context's default.
    EXPECT_EQ(context->getCurrentVAO(), context->getDefaultVAO());

    // In the glare pass it is half as large and half as bright.
    int full = red(7, 7);
    clear();
    particles->renderGlare(info);
    EXPECT_GT(red(7, 7), 0);
    EXPECT_LT(red(7, 7), full);
    EXPECT_EQ(red(6, 7), 0);

    // Past its age it is not drawn, though still counted in the pool.
    clear();
    particles->renderAt(info, false, 6.0f);
    EXPECT_EQ(red(7, 7), 0);
}

TEST_F(ParticlesOnContext, TheElementDrawsItsRespawnedParticles) {
    std::string xml = "<ParticleSystem name=\"sparks\" maxage=\"2\"/>";
    QuickXmlTreeVisitor v(reinterpret_cast<const uint8_t*>(xml.data()), xml.size(), nullptr, nullptr);
    v.enter("ParticleSystem");
    particles.reset(new ParticleSystem());
    ASSERT_EQ(particles->initialize(&system, context.get(), engine.get(), v, false), 0);
    EXPECT_EQ(engine->findGraphics(String("sparks")), particles.get());

    // Inactive: nothing is drawn.
    for (int pass = 0; pass < 3; ++pass) engine->renderGraphics(pass, info);
    EXPECT_EQ(red(8, 8), 0);

    particles->setActive(true);
    engine->animate(0.05f);
    for (int pass = 0; pass < 3; ++pass) engine->renderGraphics(pass, info);
    // 500 sparks in a cloud of 0.1 around the centre, added up.
    EXPECT_GT(red(8, 8), 100);
    EXPECT_EQ(red(0, 0), 0);
}

}  // namespace
