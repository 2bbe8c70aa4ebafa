// The host's frames for real on its headless surface: the universe on a
// small package draws into the surface's framebuffer (read back: the
// interface's red quad over the lower-left quarter, the rest cleared), the
// main queue's due tasks run every frame, and the run reaches its result
// with the frames paced free running, heard by the result listener; then
// the host's loop on a fixed-step clock, driven by a script as headless-run
// drives it.
#include <gtest/gtest.h>

#include <vector>

#include "EglFixture.h"
#include "GLTestSystem.h"
#include "GLVariant.h"
#include "HostTestSupport.h"
#include "KoruvantUniverse.h"
#include "core/TaskQueue.h"
#include "gl/GLFunctions.h"
#include "platform/linux/HeadlessSurface.h"
#include "platform/linux/LinuxHost.h"
#include "platform/linux/LinuxSystem.h"
#include "system/PNGDecoder.h"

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
    std::vector<std::string> results;
    MonotonicClock clock;
    FramePacer pacer(clock, surface);
    HostController controller(false);
    controller.setUniverse(KoruvantUniverse::create(system));
    controller.universe()->setResultListener(
        [&results](const RunResult& result) { results.push_back(result.score.c_str()); });
    startUniverse(controller, surface, package.c_str());
    pacer.setMode(SyncMode::Off);
    controller.universe()->postEvent("ui:run-trigger", false);

    int ran = 0;
    mainQueue().post([&ran] { ++ran; });
    ASSERT_TRUE(runHostFrame(pacer, surface, controller));
    EXPECT_EQ(ran, 1);
    EXPECT_EQ(pacer.renderTimeUs(), 0u);

    std::vector<uint8_t> pixels = surface.readPixels();
    auto at = [&](int x, int y) {
        const uint8_t* p = &pixels[(size_t(y) * W + x) * 4];
        return (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2];
    };
    EXPECT_EQ(at(0, 0), 0xff0000u);
    EXPECT_EQ(at(W / 2 - 2, H / 2 - 2), 0xff0000u);
    EXPECT_EQ(at(W - 1, H - 1), 0x000000u);
    EXPECT_EQ(at(W / 2 + 2, 1), 0x000000u);
    EXPECT_EQ(gl.GetError(), GLenum(GL_NO_ERROR));

    // Two sub-levels of 0.05 s, free running on the measured clock: the
    // result comes after a tenth of a second of wall time, however many
    // frames that is, so the wait is bounded by wall time.
    kvtest::WallClock waited;
    while (results.empty() && waited.seconds() < kvtest::kWorkerWaitSeconds)
        ASSERT_TRUE(runHostFrame(pacer, surface, controller));
    EXPECT_EQ(results, std::vector<std::string>{"1-1"});
    EXPECT_GT(pacer.renderTimeUs(), 100000u);
    controller.destroyUniverse();
    EXPECT_EQ(kvtest::readFile(dir.path() + "/settings").find("score_last=1-1") != std::string::npos, true);
}

// A saved frame is opaque, as a window shows it: the colours the frame
// holds, whatever it left in the alpha channel.
TEST(HostFrame, ASavedFrameIsOpaqueWithTheFramesColours) {
    kvtest::applyGLVariantEnvironment(kvtest::EglFixture::variant());
    kvtest::TempDir dir;
    const int W = 6, H = 4;
    HeadlessSurface surface;
    bool legacy = kvtest::EglFixture::profile() == HeadlessGLContext::LegacyProfile;
    ASSERT_TRUE(surface.create(legacy ? HeadlessSurface::Legacy : HeadlessSurface::Core32, W, H));
    surface.bindScreen();
    gl.ClearColor(1.0f, 0.5f, 0.0f, 0.25f);
    gl.Clear(GL_COLOR_BUFFER_BIT);
    const std::string path = dir.path() + "/frame.png";
    ASSERT_TRUE(surface.savePNG(path.c_str()));
    EXPECT_EQ(gl.GetError(), GLenum(GL_NO_ERROR));

    PNGDecoder decoder(RefPtr<Resource>(new kvtest::BytesResource(String("frame.png"), kvtest::readFile(path))));
    int first = 0, width = 0, height = 0, bits = 0;
    ASSERT_EQ(decoder.getInfo(&first, &width, &height, &bits), 0);
    ASSERT_EQ(width, W);
    ASSERT_EQ(height, H);
    ASSERT_EQ(bits, 32);
    void* data = nullptr;
    size_t size = 0;
    ASSERT_EQ(decoder.getImageData(&data, &size), 0);
    ASSERT_EQ(size, size_t(W * H * 4));
    const uint8_t* rgba = static_cast<const uint8_t*>(data);
    for (int i = 0; i < W * H; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rgba[i * 4 + 0], 255);
        EXPECT_NEAR(rgba[i * 4 + 1], 128, 1);
        EXPECT_EQ(rgba[i * 4 + 2], 0);
        ASSERT_EQ(rgba[i * 4 + 3], 255);
    }
}

// A script around every frame of the host's loop, stepping a fixed clock.
class ScriptedDriver : public HostFrameDriver {
public:
    explicit ScriptedDriver(FixedStepClock& clock) : clock(clock) {}
    bool beforeFrame(long frame) override {
        before.push_back(frame);
        if (frame == 2) mainQueue().post([this] { ++queued; });
        return results.empty() && frame < 1000;
    }
    void afterFrame(long frame) override {
        after.push_back(frame);
        clock.advanceUs(10000);
    }
    FixedStepClock& clock;
    std::vector<long> before, after;
    std::vector<std::string> results;
    int queued = 0;
};

TEST(HostFrame, TheLoopOnAFixedStepClockRunsItsScriptAroundEveryFrameUntilTheResult) {
    kvtest::applyGLVariantEnvironment(kvtest::EglFixture::variant());
    kvtest::TempDir dir;
    std::string package = kvtest::writeHostTestPackage(dir, "0.05");
    HeadlessSurface surface;
    bool legacy = kvtest::EglFixture::profile() == HeadlessGLContext::LegacyProfile;
    ASSERT_TRUE(surface.create(legacy ? HeadlessSurface::Legacy : HeadlessSurface::Core32, 16, 16));
    LinuxSystemSources sources;
    sources.settingsPath = (dir.path() + "/settings").c_str();
    FixedStepClock clock;
    FramePacer pacer(clock, surface);
    pacer.setMode(SyncMode::Off);
    HostController controller(false);
    controller.setFixedStep(0.01f);
    ScriptedDriver driver(clock);
    controller.setUniverse(KoruvantUniverse::create(new LinuxSystem(sources)));
    controller.universe()->setResultListener(
        [&driver](const RunResult& result) { driver.results.push_back(result.score.c_str()); });
    startUniverse(controller, surface, package.c_str());
    controller.universe()->postEvent("ui:run-trigger", false);

    long frames = runHostLoop(pacer, surface, controller, driver);
    // Two sub-levels of 0.05 s at 0.01 s a frame: a result within some
    // dozen frames, and the loop ends before the frame after it.
    EXPECT_EQ(driver.results, std::vector<std::string>{"1-1"});
    EXPECT_GT(frames, 10);
    EXPECT_LT(frames, 100);
    ASSERT_EQ(long(driver.after.size()), frames);
    EXPECT_EQ(driver.after.back(), frames - 1);
    EXPECT_EQ(long(driver.before.size()), frames + 1);
    // The render clock is the fixed clock's: 10 ms a frame after the first.
    EXPECT_EQ(pacer.renderTimeUs(), uint64_t(frames - 1) * 10000u);
    EXPECT_EQ(driver.queued, 1);
    controller.destroyUniverse();
}

}  // namespace
