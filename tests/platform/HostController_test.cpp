// The host's controller on a recording universe: the time step of every
// frame (0 first, the quick start), the key table, mouse buttons and drags
// as touches in drawable pixels (y flipped, HiDPI scaled, the lower-left
// pixel at 0, 0), window events, and nothing reaching a universe that is
// gone.
#include <gtest/gtest.h>

#include <SDL_events.h>

#include <string>
#include <vector>

#include "KoruvantUniverse.h"
#include "platform/linux/HostController.h"
#include "platform/linux/LinuxHost.h"

namespace {

// Writes every call into a log vector owned by the test, so the log outlives the universe; the
// controller takes ownership, as the "deleted" entry after destroyUniverse shows. Time steps are
// kept apart in steps.
class RecordingUniverse : public KoruvantUniverse {
public:
    explicit RecordingUniverse(std::vector<std::string>* log) : log(log) {}
    ~RecordingUniverse() override { log->push_back("deleted"); }
    void loadInterface(const char*) override {}
    void loadWorld(const char*) override {}
    void update(float dt) override { steps.push_back(dt); }
    void resize(int w, int h, float s) override {
        add("resize " + std::to_string(w) + "x" + std::to_string(h) + " " + num(s));
    }
    void render() override { add("render"); }
    void reportFrameDrops(int n) override { add("drops " + std::to_string(n)); }
    void touch(int phase, int value, int id, float x, float y) override {
        add("touch " + std::to_string(phase) + " " + std::to_string(value) + " " + std::to_string(id) + " " + num(x) +
            "," + num(y));
    }
    void key(bool up, const char* name) override { add(std::string(up ? "up " : "down ") + name); }
    void postEvent(const char* text, bool toWorld) override {
        add(std::string("post ") + text + (toWorld ? " world" : ""));
    }
    void setResultListener(ResultListener l) override { listener = l; }

    static std::string num(float v) {
        char b[32];
        // %g prints 2.0 as "2", which keeps the expected strings short.
        snprintf(b, sizeof b, "%g", double(v));
        return b;
    }
    void add(const std::string& s) { log->push_back(s); }
    std::vector<std::string>* log;
    std::vector<float> steps;
    ResultListener listener;
};

TEST(HostController, FirstStepIsZeroThenTheRenderClocksSteps) {
    std::vector<std::string> log;
    HostController c(false);
    // With no universe set, render draws nothing and returns false.
    EXPECT_FALSE(c.render(1000));
    auto* u = new RecordingUniverse(&log);
    c.setUniverse(u);
    // The render clock starts at 0: the second frame steps by its time.
    for (uint64_t t : {0u, 16000u, 50000u, 50000u}) ASSERT_TRUE(c.render(t));
    // Steps are seconds from microsecond clock values: 16000 gives 0.016, 50000 - 16000 gives
    // 0.034, and a repeated time gives 0.
    EXPECT_EQ(u->steps, (std::vector<float>{0.0f, 0.016f, 0.034f, 0.0f}));
    EXPECT_EQ(log, (std::vector<std::string>{"render", "render", "render", "render"}));
}

TEST(HostController, AFixedStepAdvancesEveryFrameTheFirstTooWhateverTheClock) {
    std::vector<std::string> log;
    HostController c(false);
    auto* u = new RecordingUniverse(&log);
    c.setUniverse(u);
    c.setFixedStep(float(1.0 / 60.0));
    for (uint64_t t : {0u, 16667u, 33333u, 33333u}) c.render(t);
    EXPECT_EQ(u->steps, std::vector<float>(4, float(1.0 / 60.0)));
    c.setFixedStep(0.0f);
    c.render(50000u);
    // After the fixed step is cleared, the step is measured again: 50000 - 33333 = 16667
    // microseconds, or 0.016667 s.
    EXPECT_FLOAT_EQ(u->steps.back(), 0.016667f);
}

TEST(HostController, QuickstartStepsOneSecondPerFrameForTwoSecondsOfClock) {
    std::vector<std::string> log;
    HostController c(true);
    auto* u = new RecordingUniverse(&log);
    c.setUniverse(u);
    // Frames of 0.9 s: 0 + 0.9 + 0.9 stay inside, the frame crossing 2.0 s
    // still steps 1.0, the next by its measured step.
    for (uint64_t t : {0u, 900000u, 1800000u, 2700000u, 3600000u}) c.render(t);
    // Clock 2700000 is the first frame past 2 s and still steps 1.0; only 3600000 - 2700000 gives
    // the measured 0.9.
    EXPECT_EQ(u->steps, (std::vector<float>{1.0f, 1.0f, 1.0f, 1.0f, 0.9f}));
}

TEST(HostController, KeysMapToActionNamesAndOthersAreDropped) {
    const struct {
        const char* name;
        int keycode;
        const char* action;
    } cases[] = {
        {"Return", SDLK_RETURN, "PerformAction"},
        {"Space", SDLK_SPACE, "PerformAction"},
        {"Escape", SDLK_ESCAPE, "Back"},
        {"left", SDLK_LEFT, "Left"},
        {"right", SDLK_RIGHT, "Right"},
        {"down", SDLK_DOWN, "Down"},
        {"up", SDLK_UP, "Up"},
        {"keypad Enter", SDLK_KP_ENTER, nullptr},
        {"left shift", SDLK_LSHIFT, nullptr},
        {"right control", SDLK_RCTRL, nullptr},
        {"left alt", SDLK_LALT, nullptr},
        {"super", SDLK_LGUI, nullptr},
        {"letter a", SDLK_a, nullptr},
        {"tab", SDLK_TAB, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> log;
        HostController controller(false);
        controller.setUniverse(new RecordingUniverse(&log));
        SDL_Event e = {};
        e.type = SDL_KEYDOWN;
        e.key.keysym.sym = c.keycode;
        ScreenGeometry g;
        bool closed = false, resized = false;
        dispatchHostEvent(e, controller, g, closed, resized);
        e.key.repeat = 1;  // a repeat passes as a further down
        dispatchHostEvent(e, controller, g, closed, resized);
        e.type = SDL_KEYUP;
        e.key.repeat = 0;
        dispatchHostEvent(e, controller, g, closed, resized);
        std::vector<std::string> expected;
        // Unmapped keys leave the log empty for all three events, not just the first.
        if (c.action)
            expected = {std::string("down ") + c.action, std::string("down ") + c.action,
                        std::string("up ") + c.action};
        EXPECT_EQ(log, expected);
        EXPECT_FALSE(closed || resized);
    }
}

TEST(HostController, MouseButtonsAndDragsBecomeTouchesInDrawablePixels) {
    SDL_Event down = {}, up = {}, move = {}, wheel = {};
    down.type = SDL_MOUSEBUTTONDOWN;
    up.type = SDL_MOUSEBUTTONUP;
    move.type = SDL_MOUSEMOTION;
    wheel.type = SDL_MOUSEWHEEL;
    wheel.wheel.y = 3;
    const struct {
        const char* name;
        // The first two numbers are the window size and the last two the drawable size, so {640,
        // 480, 1280, 960} scales by 2.
        ScreenGeometry g;
        int x, y;
        Uint8 button;
        const char* point;
    } cases[] = {
        // SDL counts rows from the top; the universe's origin is the lower
        // left, so the window's last row is y 0.
        {"lower-left pixel", {640, 480, 640, 480}, 0, 479, SDL_BUTTON_LEFT, "0,0"},
        {"upper-right pixel", {640, 480, 640, 480}, 639, 0, SDL_BUTTON_LEFT, "639,479"},
        {"right button", {640, 480, 640, 480}, 10, 459, SDL_BUTTON_RIGHT, "10,20"},
        // A window point (10, 20) from the lower left on a scale-2 drawable.
        {"HiDPI", {640, 480, 1280, 960}, 10, 459, SDL_BUTTON_MIDDLE, "20,40"},
        {"fractional scale truncated", {100, 100, 150, 150}, 3, 96, SDL_BUTTON_LEFT, "4,4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> log;
        HostController controller(false);
        controller.setUniverse(new RecordingUniverse(&log));
        bool closed = false, resized = false;
        down.button.x = up.button.x = move.motion.x = c.x;
        down.button.y = up.button.y = move.motion.y = c.y;
        down.button.button = up.button.button = c.button;
        move.motion.state = 0;  // moving without a button does nothing
        dispatchHostEvent(move, controller, c.g, closed, resized);
        dispatchHostEvent(down, controller, c.g, closed, resized);
        move.motion.state = SDL_BUTTON(c.button);
        dispatchHostEvent(move, controller, c.g, closed, resized);
        dispatchHostEvent(wheel, controller, c.g, closed, resized);
        dispatchHostEvent(up, controller, c.g, closed, resized);
        std::string p = c.point;
        // Phases run 0 down, 2 move, 1 up, with value 1 and id 0 for every button; the buttonless
        // motion and the wheel add nothing.
        EXPECT_EQ(log, (std::vector<std::string>{"touch 0 1 0 " + p, "touch 2 1 0 " + p, "touch 1 1 0 " + p}));
    }
}

TEST(HostController, WindowEventsAndAUniverseThatIsGone) {
    std::vector<std::string> log;
    HostController controller(false);
    controller.setUniverse(new RecordingUniverse(&log));
    ScreenGeometry g{100, 100, 100, 100};
    bool closed = false, resized = false;
    SDL_Event e = {};
    e.type = SDL_WINDOWEVENT;
    e.window.event = SDL_WINDOWEVENT_SIZE_CHANGED;
    dispatchHostEvent(e, controller, g, closed, resized);
    EXPECT_TRUE(resized);
    EXPECT_FALSE(closed);
    e.window.event = SDL_WINDOWEVENT_CLOSE;
    dispatchHostEvent(e, controller, g, closed, resized);
    EXPECT_TRUE(closed);
    closed = false;
    e.type = SDL_QUIT;
    dispatchHostEvent(e, controller, g, closed, resized);
    EXPECT_TRUE(closed);

    controller.resize(320, 200, 2.0f);
    controller.reportFrameDrops(0);
    // A report of 0 drops is not forwarded; only the report of 1 appears.
    controller.reportFrameDrops(1);
    controller.destroyUniverse();
    EXPECT_EQ(log, (std::vector<std::string>{"resize 320x200 2", "drops 1", "deleted"}));
    // Gone: nothing more reaches it, and no frame is drawn.
    controller.key(false, SDLK_RETURN);
    controller.mouseDown(1, 1);
    controller.resize(1, 1, 1.0f);
    controller.reportFrameDrops(1);
    EXPECT_FALSE(controller.render(5));
    EXPECT_EQ(log.size(), 3u);
}

}  // namespace
