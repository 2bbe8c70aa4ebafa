// Animation on a real logic engine and a QuadGraphics without GL whose
// floats are bound for variable accessors: the three modes run by run
// (eases, key frames with and without times, increments), where end values
// come from, repeat, cancel and reset, two Animations on one attribute,
// screen-sized key values, and what is logged for missing targets.
#include "ui/Animation.h"

#include <string>
#include <vector>

#include "PropertySystem.h"
#include "UiWorld.h"
#include "graphics/RenderInfo.h"

namespace {

typedef std::vector<std::string> Lines;

class AnimationTest : public kvtest::UiWorld {
protected:
    void SetUp() override {
        UiWorld::SetUp();
        system = &props;
        loadProperties = &props.table;
        menu = addQuads(
            "<QuadGraphics name='menu' globalScale='2'><Quad name='panel' offsetX='0.25' opacity='1'/>"
            "</QuadGraphics>",
            true);
    }
    float offsetX() { return quad(menu, "panel").offset.x; }
    float opacity() { return quad(menu, "panel").opacity; }
    void update(float dt) { logic->update(true, dt); }
    // Values of the panel's offsetX after each update of dt.
    std::vector<float> run(std::vector<float> steps) {
        std::vector<float> out;
        for (float dt : steps) {
            update(dt);
            out.push_back(offsetX());
        }
        return out;
    }

    kvtest::PropertySystem props;
    QuadGraphics* menu = nullptr;
};

TEST(AnimationEase, CurvesAtQuarterAndHalf) {
    const struct {
        const char* name;
        float quarter, half;
    } cases[] = {{"linear", 0.25f, 0.5f},
                 {"in", 0.0625f, 0.25f},
                 {"out", 0.4375f, 0.75f},
                 {"", 0.15625f, 0.5f},
                 {"bounce", 0.15625f, 0.5f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FLOAT_EQ(Animation::ease(String(c.name), 0.25f), c.quarter);
        EXPECT_FLOAT_EQ(Animation::ease(String(c.name), 0.5f), c.half);
    }
    // "in" and "out" clamp, "linear" and the smooth step do not.
    EXPECT_FLOAT_EQ(Animation::ease(String("in"), 2.0f), 1.0f);
    EXPECT_FLOAT_EQ(Animation::ease(String("linear"), 2.0f), 2.0f);
}

// Each run starts with a tick of progress 0, then follows the updates'
// steps; the last update ends the run.
TEST_F(AnimationTest, ModesStepByStep) {
    const struct {
        const char* name;
        const char* attributes;
        const char* start;
        std::vector<float> steps;
        std::vector<float> values;
    } cases[] = {
        {"from-to, linear", "from='0' to='10' ease='linear'", "go", {0.0f, 0.25f, 0.5f, 0.5f}, {0, 2.5f, 7.5f, 10}},
        {"from-to, smooth", "from='0' to='10'", "go", {0.0f, 0.5f, 1.0f}, {0, 5, 10}},
        {"from the current value", "to='1.25' ease='linear'", "go", {0.0f, 0.5f, 1.0f}, {0.25f, 0.75f, 1.25f}},
        {"to from the message's float", "from='0' ease='linear'", "go,0.5", {0.0f, 1.0f}, {0, 0.5f}},
        {"to from the message's int", "from='0' ease='linear'", "go,8192", {0.0f, 1.0f}, {0, 2}},
        {"to from the message's word", "from='0' ease='linear'", "go,5", {0.0f, 1.0f}, {0, 5.0f / 4096.0f}},
        {"key values evenly spaced",
         "keyFrames='0 10 20' ease='linear'",
         "go",
         {0.0f, 0.25f, 0.5f, 0.5f},
         {0, 5, 15, 20}},
        {"key values at key times",
         "keyFrames='0 10' keyTimes='0 1' duration='2' ease='linear'",
         "go",
         {0.0f, 0.5f, 0.5f, 0.5f, 1.0f},
         {0, 5, 10, 10, 10}},
        {"before the first key time",
         "keyFrames='0 10' keyTimes='1 2' duration='2' ease='linear'",
         "go",
         {0.0f, 0.5f, 0.75f, 1.0f},
         {10, 10, 2.5f, 10}},
        {"key values at key fractions",
         "keyFrames='0 10 30' keys='0 0.5 1' ease='linear'",
         "go",
         {0.0f, 0.25f, 0.5f, 0.5f},
         {0, 5, 20, 30}},
        {"one key time", "keyFrames='3 4' keyTimes='1'", "go", {0.0f, 0.5f}, {3, 3}},
        {"key values of the current value", "keyFrames='c 1' ease='linear'", "go", {0.0f, 0.5f}, {0.25f, 0.625f}},
        {"key values of the value at load", "keyFrames='i 0.75' ease='linear'", "go", {0.0f, 0.5f}, {0.25f, 0.5f}},
        // More key times than values: the times past them read the last
        // value.
        {"key times past the values",
         "keyFrames='0 10' keyTimes='0 1 2' duration='2' ease='linear'",
         "go",
         {0.0f, 0.5f, 1.0f, 0.5f},
         {0, 5, 10, 10}},
        {"increments modulo", "inc='30' mod='100' duration='-1'", "go", {0.0f, 0.1f, 0.1f, 0.1f}, {30, 60, 90, 20}},
        {"a negative modulus result keeps the sign",
         "inc='-30' mod='50' duration='-1'",
         "go",
         {0.0f, 0.1f},
         {-30, -10}},
        {"an inherited inc wins over a given to",
         "inc='1' duration='-1'><Anim target='menu:panel' to='5'/",
         "go",
         {0.0f, 0.1f},
         {1, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        quad(menu, "panel").offset.x = 0.25f;
        load<Animation>(std::string("<Animation event='go' target='menu:panel' attribute='offsetX' ") + c.attributes +
                            "></Animation>",
                        "Animation");
        post(c.start);
        std::vector<float> got = run(c.steps);
        ASSERT_EQ(got.size(), c.values.size());
        for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], c.values[i], 1e-4) << "step " << i;
        fresh();
    }
}

// The end value from a "toFloat" property follows the property at every
// start; a "variable" is written when there is no target.
TEST_F(AnimationTest, EndValuesFromPropertiesAndIntoProperties) {
    props.table.get("goal")->set("2");
    load<Animation>(
        "<Animation event='go' target='menu:panel' attribute='offsetX' from='0' toFloat='@{goal}' "
        "ease='linear'/>",
        "Animation");
    post("go");
    run({0.0f, 1.0f});
    EXPECT_FLOAT_EQ(offsetX(), 2.0f);
    props.table.get("goal")->set("4");
    post("go");
    run({0.0f, 1.0f});
    EXPECT_FLOAT_EQ(offsetX(), 4.0f);

    load<Animation>("<Animation event='v' variable='level' from='1' to='3' ease='linear'/>", "Animation");
    post("v");
    run({0.0f, 0.5f});
    EXPECT_EQ(props.property("level"), "2.000000");
}

TEST_F(AnimationTest, RepeatCancelAndTx) {
    // Not repeating: a cancel stops the run where it is, without tx.
    load<Animation>(
        "<Animation event='go' rxCancel='stop halt' tx='done' target='menu:panel' attribute='offsetX' "
        "from='0' to='1' ease='linear'/>",
        "Animation");
    post("go");
    run({0.0f, 0.5f});
    take();
    post("halt");
    run({0.5f, 0.5f});
    EXPECT_FLOAT_EQ(offsetX(), 0.5f);
    EXPECT_EQ(take(), (Lines{"halt"}));
    post("stop");  // not running: nothing
    EXPECT_EQ(take(), (Lines{"stop"}));
    fresh();

    // Repeating: tx after every run; a cancel lets the run end, then stops.
    Animation* a = load<Animation>(
        "<Animation event='go' rxCancel='stop' repeat='1' tx='done,1,2 end' "
        "target='menu:panel' attribute='offsetX' from='0' to='1' duration='0.5'/>",
        "Animation");
    post("go");
    run({0.0f, 0.6f, 0.0f, 0.6f});
    EXPECT_EQ(take(), (Lines{"go", "done:1,2", "end", "done:1,2", "end"}));
    post("stop");
    EXPECT_TRUE(a->cancelRequested);
    run({0.0f, 0.6f, 0.0f, 0.6f});
    EXPECT_EQ(take(), (Lines{"stop", "done:1,2", "end"}));
    EXPECT_FALSE(a->running);

    // A start during a cancel request clears it.
    post("go");
    post("stop");
    post("go");
    EXPECT_FALSE(a->cancelRequested);
}

TEST_F(AnimationTest, ResetWritesStartValues) {
    load<Animation>("<Animation event='go' reset='rst' target='menu:panel' attribute='offsetX' from='0.5' to='1'/>",
                    "Animation");
    post("rst");
    EXPECT_FLOAT_EQ(offsetX(), 0.5f);
    fresh();
    // An increment entry adds one increment on reset.
    load<Animation>(
        "<Animation event='go' reset='rst' target='menu:panel' attribute='offsetX' inc='2' "
        "duration='-1'/>",
        "Animation");
    post("rst");
    post("rst");
    EXPECT_FLOAT_EQ(offsetX(), 4.0f);
}

// The Animation started last writes; the other's writes are dropped until
// it starts again.
TEST_F(AnimationTest, TwoAnimationsOnOneAttribute) {
    load<Animation>(
        "<Animation event='a' target='menu:panel' attribute='opacity' from='0' to='1' ease='linear' "
        "duration='2'/>",
        "Animation");
    load<Animation>(
        "<Animation event='b' target='menu:panel' attribute='opacity' from='0.5' to='0.5' "
        "duration='2'/>",
        "Animation");
    post("a");
    update(0.0f);
    update(0.5f);
    EXPECT_FLOAT_EQ(opacity(), 0.25f);
    post("b");
    update(0.0f);
    update(0.5f);
    EXPECT_FLOAT_EQ(opacity(), 0.5f);
    post("a");
    update(0.0f);
    EXPECT_FLOAT_EQ(opacity(), 0.0f);
}

TEST_F(AnimationTest, NamesAndPatterns) {
    EXPECT_EQ(std::string(load<Animation>("<Animation/>", "Animation")->getName().c_str()), "anim-");
    Animation* a = load<Animation>("<Animation event='go' variable='x'/>", "Animation");
    EXPECT_EQ(std::string(a->getName().c_str()), "anim-go");
    EXPECT_EQ(a->anims.size(), 1u);
    Animation* named = load<Animation>("<Animation name='n' event='go' variable='x'/>", "Animation");
    EXPECT_EQ(std::string(named->getName().c_str()), "n");
    // A '*' event is observed but never equals a delivered name.
    Animation* star = load<Animation>("<Animation event='go*' variable='x'/>", "Animation");
    post("go-now");
    EXPECT_FALSE(star->running);
}

// "w" and "h" take the screen of the last render pass 0; for a quad, "w"
// is in its layout units: (width / scale - initial) / global scale, and 0
// when a scale is 0.
TEST_F(AnimationTest, ScreenSizedKeyValues) {
    Animation* a = load<Animation>(
        "<Animation event='go'><Anim target='menu:panel' attribute='offsetX' "
        "keyFrames='w i' keyTimes='0'/><Anim variable='h' keyFrames='h' keyTimes='0'/>"
        "</Animation>",
        "Animation");
    RenderInfo info;
    info.setScreen(800, 600, 2.0f);
    a->renderCallback(1, info);
    EXPECT_EQ(a->screenWidth, 0);
    a->renderCallback(0, info);
    EXPECT_EQ(a->screenWidth, 800);
    post("go");
    update(0.0f);
    EXPECT_FLOAT_EQ(offsetX(), (400.0f - 0.25f) / 2.0f);
    EXPECT_EQ(props.property("h"), "600.000000");

    menu->globalScale = 0.0f;
    post("go");
    update(0.0f);
    EXPECT_FLOAT_EQ(offsetX(), 0.0f);
    menu->globalScale = 2.0f;
    info.setScreen(800, 600, 0.0f);
    a->renderCallback(0, info);
    post("go");
    update(0.0f);
    EXPECT_FLOAT_EQ(offsetX(), 0.0f);
}

TEST_F(AnimationTest, MissingTargetsAndData) {
    kvtest::StderrCapture log;
    load<Animation>("<Animation name='m' event='go' target='nothing:q' attribute='offsetX' to='1'/>", "Animation");
    post("go");
    update(0.0f);
    load<Animation>("<Animation name='n' event='go2' target='menu:panel' attribute='nothing' to='1'/>", "Animation");
    post("go2");
    update(0.0f);
    load<Animation>("<Animation name='d' event='go3' target='menu:panel' attribute='offsetX'/>", "Animation");
    post("go3");
    EXPECT_EQ(messages(log.text()), (Lines{"Animation[m]:175 cannot find graphics \"nothing\"",
                                           "Animation[m] No accessor! Cannot animate \"nothing\" \"offsetX\"",
                                           "Animation[n] No accessor! Cannot animate \"menu\" \"nothing\"",
                                           "Animation[d] Missing data on event go3 to start menu of attr offsetX"}));
}

// The graphics object goes during a run: the writes become no-ops.
TEST_F(AnimationTest, GraphicsGoneDuringRun) {
    Animation* a =
        load<Animation>("<Animation event='go' target='menu:panel' attribute='offsetX' to='1'/>", "Animation");
    post("go");
    update(0.0f);
    engine.removeGraphics(menu);
    graphics.clear();
    EXPECT_EQ(a->anims[0]->accessor->binding, nullptr);
    kvtest::StderrCapture log;
    update(0.5f);
    update(0.6f);
    EXPECT_EQ(log.text(), "");
    EXPECT_FALSE(a->running);
}

}  // namespace
