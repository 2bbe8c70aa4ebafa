// The host's frames for real on its headless surface: the universe on a
// small package draws into the surface's framebuffer (read back: the
// interface's red quad over the lower-left quarter, the rest cleared), the
// main queue's due tasks run every frame, and the run reaches its result
// with the frames paced free running.
#include <gtest/gtest.h>

#include <vector>

#include "EglFixture.h"
#include "GLVariant.h"
#include "HostTestSupport.h"
#include "KoruvantUniverse.h"
#include "core/TaskQueue.h"
#include "gl/GLFunctions.h"
#include "platform/linux/HeadlessSurface.h"
#include "platform/linux/LinuxHost.h"
#include "platform/linux/LinuxSystem.h"

namespace {

TEST(HostFrame, TheUniverseDrawsIntoTheHeadlessScreenAndPlaysItsRun) {
    kvtest::applyGLVariantEnvironment(kvtest::EglFixture::variant());
    kvtest::TempDir dir;
    std::string package = kvtest::writeHostTestPackage(dir, "0.05");
    const int W = 40, H = 24;
    HeadlessSurface surface;
    bool legacy = kvtest::EglFixture::profile() == HeadlessGLContext::LegacyProfile;
    ASSERT_TRUE(surface.create(legacy ? HeadlessSurface::Legacy : HeadlessSurface::Core32, W, H));

    LinuxSystemSources sources;
    sources.settingsPath = (dir.path() + "/settings").c_str();
    LinuxSystem* system = new LinuxSystem(sources);
    int results = 0;
    system->linuxSettings()->setWriteObserver([&results](const String& key, const String&) {
        if (key == "score_last") ++results;
    });
    MonotonicClock clock;
    FramePacer pacer(clock, surface);
    HostController controller(false);
    controller.setUniverse(KoruvantUniverse::create(system));
    controller.universe()->loadInterface(package.c_str());
    controller.universe()->loadWorld(package.c_str());
    controller.resize(W, H, surface.scale());
    pacer.setMode(SyncMode::Off);
    controller.universe()->postEvent("ui:run-trigger", false);

    int ran = 0;
    mainQueue().post([&ran] { ++ran; });
    ASSERT_TRUE(runHostFrame(pacer, surface, controller));
    EXPECT_EQ(ran, 1);
    EXPECT_EQ(pacer.renderTimeUs(), 0u);

    gl.BindFramebuffer(GL_FRAMEBUFFER, surface.framebufferName());
    std::vector<uint8_t> pixels(size_t(W) * H * 4);
    gl.ReadPixels(0, 0, W, H, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    auto at = [&](int x, int y) {
        const uint8_t* p = &pixels[(size_t(y) * W + x) * 4];
        return (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2];
    };
    EXPECT_EQ(at(0, 0), 0xff0000u);
    EXPECT_EQ(at(W / 2 - 2, H / 2 - 2), 0xff0000u);
    EXPECT_EQ(at(W - 1, H - 1), 0x000000u);
    EXPECT_EQ(at(W / 2 + 2, 1), 0x000000u);
    EXPECT_EQ(gl.GetError(), GLenum(GL_NO_ERROR));

    // Two sub-levels of 0.05 s, free running: the result comes within a
    // few hundred frames.
    for (int i = 0; i < 2000 && !results; ++i) ASSERT_TRUE(runHostFrame(pacer, surface, controller));
    EXPECT_EQ(results, 1);
    EXPECT_GT(pacer.renderTimeUs(), 100000u);
    system->linuxSettings()->setWriteObserver(nullptr);
    controller.destroyUniverse();
    EXPECT_EQ(kvtest::readFile(dir.path() + "/settings").find("score_last=1-1") != std::string::npos, true);
}

}  // namespace
