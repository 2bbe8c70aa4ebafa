// ScreenVariable with render infos of chosen sizes on a real logic engine:
// which condition a screen matches (orientation, aspect, shorter side,
// shader level, device), calcs, the default, the element's own gate, the
// texts posted, semaphores and "game:did-reset", and aspects that give no
// ratio.
#include "ui/ScreenVariable.h"

#include <string>
#include <vector>

#include "PropertySystem.h"
#include "UiWorld.h"
#include "graphics/RenderInfo.h"

namespace {

typedef std::vector<std::string> Lines;

class ScreenVariableTest : public kvtest::UiWorld {
protected:
    void SetUp() override {
        UiWorld::SetUp();
        system = &props;
        props.table.get("device.os")->set("linux");
    }
    ScreenVariable* make(const std::string& xml) { return load<ScreenVariable>(xml, "ScreenVariable"); }
    // One render pass 0 on a screen of w x h pixels, then the posts'
    // delivery.
    void frame(ScreenVariable* sv, int w, int h, float scale = 1.0f) {
        RenderInfo info;
        info.setScreen(w, h, scale);
        sv->renderCallback(0, info);
        dispatch();
    }
    std::string value() {
        std::string v = props.property("s");
        props.table.erase(String("s"));
        return v;
    }
    kvtest::PropertySystem props;
};

TEST_F(ScreenVariableTest, ConditionsAgainstScreens) {
    const struct {
        const char* name;
        const char* cond;
        int w, h;
        bool matches;
    } cases[] = {
        {"landscape", "orientation='landscape'", 1136, 640, true},
        {"landscape on a portrait screen", "orientation='landscape'", 640, 1136, false},
        {"a square is portrait", "orientation='portrait' aspect='1/1'", 500, 500, true},
        {"a device name's ratio", "aspect='iphone5'", 1136, 640, true},
        {"the same ratio turned", "orientation='portrait' aspect='iphone5'", 640, 1136, true},
        {"ipad", "aspect='ipad'", 768, 1024, true},
        {"a ratio with a slash", "aspect='4/3'", 768, 1024, true},
        {"the ratio inverted", "aspect='768/1024'", 1024, 768, true},
        {"another ratio", "aspect='16/9'", 1024, 768, false},
        {"whole tenths", "aspect='15'", 1200, 800, true},
        // Tenths keep only the integer part: 1.5 is 0.1, inverted to 10.
        {"a decimal in tenths", "aspect='1.5'", 1200, 800, false},
        {"a decimal in tenths, ratio 10", "aspect='1.5'", 1000, 100, true},
        {"the shorter side exactly", "minSide='640'", 1136, 640, true},
        {"another shorter side", "minSide='640'", 1280, 720, false},
        {"shader level of a context-less frame", "shaderLevel='0'", 100, 100, true},
        {"another shader level", "shaderLevel='1'", 100, 100, false},
        {"the host's system", "device='linux'", 100, 100, true},
        {"another system", "device='mac'", 100, 100, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScreenVariable* sv = make(std::string("<ScreenVariable setting='s'><Cond ") + c.cond +
                                  " to='yes'/><Default to='no'/></ScreenVariable>");
        frame(sv, c.w, c.h);
        EXPECT_EQ(value(), c.matches ? "yes" : "no");
        fresh();
    }
}

TEST_F(ScreenVariableTest, CalcsDefaultAndGate) {
    const struct {
        const char* name;
        const char* element;
        int w, h;
        float scale;
        const char* expected;
    } cases[] = {
        {"a calc from the shorter side", "<Calc minSideMult='0.5'/>", 1136, 640, 2.0f, "160.000000"},
        {"the first matching calc", "<Calc minSide='1' minSideMult='1'/><Calc minSideMult='0.25'/>", 800, 400, 1.0f,
         "100.000000"},
        {"a condition overrides a calc", "<Calc minSideMult='0.5'/><Cond orientation='landscape' to='c'/>", 800, 400,
         1.0f, "c"},
        {"a calc of factor 0 keeps the default away", "<Calc minSideMult='0'/><Default to='d'/>", 800, 400, 1.0f,
         "<none>"},
        {"the default when nothing matches", "<Cond orientation='portrait' to='c'/><Default to='d'/>", 800, 400, 1.0f,
         "d"},
        {"the first matching condition", "<Cond minSide='1' to='a'/><Cond to='b'/><Cond to='c'/>", 800, 400, 1.0f, "b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        frame(make(std::string("<ScreenVariable setting='s'>") + c.element + "</ScreenVariable>"), c.w, c.h, c.scale);
        EXPECT_EQ(value(), c.expected);
        fresh();
    }
    // The element's own condition gates everything, texts included.
    ScreenVariable* sv = make(
        "<ScreenVariable setting='s' orientation='portrait' tx='own'><Default to='d' "
        "tx='dflt'/></ScreenVariable>");
    frame(sv, 800, 400);
    EXPECT_EQ(value(), "<none>");
    EXPECT_EQ(take(), Lines{});
    frame(sv, 400, 800);
    EXPECT_EQ(value(), "d");
    EXPECT_EQ(take(), (Lines{"dflt", "own"}));
}

TEST_F(ScreenVariableTest, TextsSemaphoresAndReset) {
    ScreenVariable* sv = make(
        "<ScreenVariable setting='s' tx='sv:done,1'><Cond semaphore='sem' to='sem' "
        "tx='sv:sem'/><Cond orientation='landscape' to='wide' tx='sv:wide'/>"
        "<Default to='d' tx='sv:default'/></ScreenVariable>");
    frame(sv, 800, 400);
    EXPECT_EQ(value(), "wide");
    EXPECT_EQ(take(), (Lines{"sv:wide", "sv:done:1"}));
    // Unchanged facts: nothing; a different scale alone is no change.
    frame(sv, 800, 400, 2.0f);
    EXPECT_EQ(take(), Lines{});
    // A semaphore's post evaluates with the stored facts.
    post("sem,1");
    EXPECT_EQ(value(), "sem");
    EXPECT_EQ(take(), (Lines{"sem:1", "sv:sem", "sv:done:1"}));
    post("sem,0");
    EXPECT_EQ(value(), "wide");
    take();
    // After "game:did-reset" the next frame evaluates again.
    post("game:did-reset");
    take();
    frame(sv, 800, 400);
    EXPECT_EQ(value(), "wide");
    EXPECT_EQ(take(), (Lines{"sv:wide", "sv:done:1"}));
    frame(sv, 400, 800);
    EXPECT_EQ(value(), "d");
    EXPECT_EQ(take(), (Lines{"sv:default", "sv:done:1"}));
}

// An aspect that gives no finite ratio above 0 takes any aspect, with a
// log line.
TEST_F(ScreenVariableTest, AspectWithoutRatioMatchesAny) {
    for (const char* aspect : {"0/4", "4/0", "wide", "0"}) {
        SCOPED_TRACE(aspect);
        kvtest::StderrCapture log;
        ScreenVariable* sv = make(std::string("<ScreenVariable name='v' setting='s'><Cond aspect='") + aspect +
                                  "' to='yes'/></ScreenVariable>");
        EXPECT_EQ(messages(log.text()),
                  Lines{std::string("ScreenVariable[v] aspect \"") + aspect + "\" is no ratio; any aspect matches"});
        EXPECT_EQ(sv->conds[0].aspectKey, 0);
        frame(sv, 1024, 768);
        EXPECT_EQ(value(), "yes");
        fresh();
    }
}

// A semaphore posted before the first frame evaluates with a scale of 0:
// the matching calc writes nothing but still keeps the default away.
TEST_F(ScreenVariableTest, CalcBeforeFirstFrameWritesNothing) {
    ScreenVariable* sv = make(
        "<ScreenVariable setting='s'><Calc semaphore='sem' minSideMult='0.5'/>"
        "<Default to='d'/></ScreenVariable>");
    post("sem,1");
    EXPECT_EQ(value(), "<none>");
    frame(sv, 800, 400, 2.0f);
    EXPECT_EQ(value(), "100.000000");
}

}  // namespace
