// The program's driver ends a headless run whose level starts no sub-level
// for its stall bound, measured in the time the universe stepped, not the
// wall clock. A universe whose stepped time the test controls (the
// controller's fixed step) shows it: steps far longer than the wall time
// they take end a stuck level at the bound within milliseconds, steps far
// shorter than the wall time they take never reach it, and a sub-level that
// starts begins the count again.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "KoruvantUniverse.h"
#include "TestSupport.h"
#include "platform/linux/HostController.h"
#include "platform/linux/HostSurface.h"
#include "platform/linux/LinuxHost.h"

namespace {

// Counts its steps as the universe does (the test's steps stay below the
// step clamp) and lets the test start sub-levels.
class SteppingUniverse : public KoruvantUniverse {
public:
    void loadInterface(const char*) override {}
    void loadWorld(const char*) override {}
    void update(float dt) override { stepped += double(dt); }
    void resize(int, int, float) override {}
    void render() override {}
    void reportFrameDrops(int) override {}
    void touch(int, int, int, float, float) override {}
    void key(bool, const char*) override {}
    void postEvent(const char*, bool) override {}
    void setResultListener(ResultListener) override {}
    void setLevelListener(LevelListener l) override { listener = l; }
    double steppedSeconds() const override { return stepped; }

    double stepped = 0.0;
    LevelListener listener;
};

// The driver draws nothing headless: no surface call is expected.
class NoSurface : public HostSurface {
public:
    bool setSwapInterval(int) override { return true; }
    double refreshRateHz() override { return 0.0; }
    void bindScreen() override {}
    void present() override {}
    void drawableSize(int& width, int& height) override { width = height = 0; }
    float scale() override { return 1.0f; }
    Profile profile() const override { return Legacy; }
};

TEST(HostStallBound, CountsTheTimeTheUniverseSteppedNotTheWallClock) {
    const struct {
        const char* name;
        float step;     // each frame's step, seconds
        int wallMs;     // the wall time each frame takes besides
        double bound;   // the stall bound, seconds
        long startsAt;  // the frame after which a sub-level starts, or -1
        long frames;    // the most frames played
        long endsAt;    // the frame the driver refuses, or -1: all played
    } cases[] = {
        {"ten-second steps that take no wall time end at the program's bound", 10.0f, 0, 300.0, -1, 100, 30},
        {"a sub-level that starts begins the count again", 10.0f, 0, 300.0, 19, 100, 50},
        {"short steps that take longer in wall time than the bound", 0.01f, 40, 0.5, -1, 20, -1},
        {"the same steps end once they add up to the bound", 0.25f, 0, 1.0, -1, 20, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HostController controller(false);
        auto* universe = new SteppingUniverse();
        controller.setUniverse(universe);
        controller.setFixedStep(c.step);
        NoSurface surface;
        WindowDriver driver(nullptr, surface, controller, 0);
        driver.watchLevels(c.bound);
        // A level is made (nothing keeps it from its result), then frames
        // as the host's loop runs them.
        ASSERT_TRUE(universe->listener);
        universe->listener(-1, KoruvantUniverse::LevelFault::None);
        kvtest::StderrCapture log;
        long frame = 0;
        for (; frame < c.frames && driver.beforeFrame(frame); ++frame) {
            controller.render(0);
            if (c.wallMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(c.wallMs));
            if (frame == c.startsAt) universe->listener(100, KoruvantUniverse::LevelFault::None);
        }
        const std::string text = log.text();
        if (c.endsAt < 0) {
            EXPECT_EQ(frame, c.frames);
            EXPECT_FALSE(driver.failed);
            EXPECT_EQ(text.find("no sub-level started"), std::string::npos) << text;
        } else {
            EXPECT_EQ(frame, c.endsAt);
            EXPECT_TRUE(driver.failed);
            char line[128];
            std::snprintf(line, sizeof line,
                          "koruvant: no sub-level started for %g s; the level cannot go on, ending the run", c.bound);
            EXPECT_NE(text.find(line), std::string::npos) << text;
        }
    }
}

}  // namespace
