// TouchRouter: the order in which handlers are offered a touch, where the
// offer stops, the unhandled name, and how "targets" is resolved.
#include "ui/TouchRouter.h"

#include "UiWorld.h"
#include "ui/TouchTarget.h"

namespace {

typedef std::vector<std::string> Lines;

// A logic object that handles touches: records "tag phase name" and
// answers with a fixed result.
class Recorder : public LogicBase, public ScreenGraphicsHandler {
public:
    String getName() override { return name; }
    using LogicBase::deSerialize;
    // Reads "name" and "answer" and adds the object to the logic engine itself, so the router can
    // find it by name.
    int deSerialize(System*, LogicEngine* logic, TreeVisitor& v, bool) override {
        v.attr("name", &name).attr("answer", &answer);
        logic->add(this);
        return 0;
    }
    // "calls" is dereferenced without a check, so recorder() must set it before any touch arrives.
    int handleTouch(int phase, int, int, const Vec2f*, const String* hit, float, float, int, int) override {
        (*calls).push_back(std::string(name.c_str()) + " " + std::to_string(phase) + " '" + hit->c_str() + "'");
        return answer;
    }
    String name;
    int answer = 0;
    std::vector<std::string>* calls = nullptr;
};

class TouchRouterTest : public kvtest::UiWorld {
protected:
    Recorder* recorder(const char* name, int answer) {
        Recorder* r =
            load<Recorder>(std::string("<R name='") + name + "' answer='" + std::to_string(answer) + "'/>", "R");
        r->calls = &calls;
        return r;
    }
    std::vector<std::string> calls;
};

TEST_F(TouchRouterTest, OffersInOrderUntilOneTakesIt) {
    const struct {
        const char* name;
        int answers[3];
        int phase;
        Lines calls;
        Lines posted;
    } cases[] = {
        {"nobody takes a press", {0, 0, 0}, 0, {"a 0 ''", "b 0 ''", "c 0 ''"}, {"ui:away"}},
        {"the second takes it", {0, 1, 0}, 0, {"a 0 ''", "b 0 ''"}, {}},
        {"a capture ends the offer too", {2, 0, 0}, 2, {"a 2 ''"}, {}},
        {"an untaken release posts nothing", {0, 0, 0}, 1, {"a 1 ''", "b 1 ''", "c 1 ''"}, {}},
        {"an untaken drag posts nothing", {0, 0, 0}, 2, {"a 2 ''", "b 2 ''", "c 2 ''"}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The order of "targets" is the order of the offer; each case builds fresh handlers and a
        // fresh router.
        recorder("a", c.answers[0]);
        recorder("b", c.answers[1]);
        recorder("c", c.answers[2]);
        load<TouchRouter>("<TouchRouter name='r' targets='a,b,c' txunhandled='ui:away'/>", "TouchRouter");
        // take and clear drop whatever loading produced, so only the touch's effects are compared.
        take();
        calls.clear();
        touch(c.phase, 0.5f, 0.5f);
        EXPECT_EQ(calls, c.calls);
        // Only a press that nobody takes posts "txunhandled"; a release or a drag that nobody
        // takes posts nothing.
        EXPECT_EQ(take(), c.posted);
        fresh();
    }
}

TEST_F(TouchRouterTest, ResolvesGraphicsFirstThenLogicAndLogsTheRest) {
    QuadGraphics* menu = addQuads("<QuadGraphics name='menu'><Quad name='run' interactive='1'/></QuadGraphics>");
    place(menu, "run", 0.0f, 0.0f, 0.5f, 0.5f);
    // A touch target named like its graphics: the router takes the graphics,
    // which names the quad hit.
    load<TouchTarget>(
        "<TouchTarget graphics='menu' systemTouch='false'><Area name='run' txselect='go'/>"
        "</TouchTarget>",
        "TouchTarget");
    recorder("late", 0);
    kvtest::StderrCapture log;
    TouchRouter* r =
        load<TouchRouter>("<TouchRouter name='r' targets='menu,, late,late,' txunhandled='ui:away'/>", "TouchRouter");
    Lines lines = messages(log.text());
    for (const char* expected : {"LogicEngine::find ERROR empty name!", "TouchRouter[r] cannot find target \"\"",
                                 "TouchRouter[r] cannot find target \" late\""})
        EXPECT_NE(std::find(lines.begin(), lines.end(), expected), lines.end()) << expected << "\n" << log.text();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "TouchRouter[r] cannot find target \"\""), 2);
    ASSERT_EQ(r->handlers.size(), 2u);
    // "menu" resolves to the graphics before any logic object of that name; the router itself
    // cannot be found by name in the engine.
    EXPECT_EQ(r->handlers[0], static_cast<ScreenGraphicsHandler*>(menu));
    EXPECT_EQ(logic->find("r"), nullptr);
    take();
    touch(0, 0.25f, 0.25f);
    touch(1, 0.25f, 0.25f);
    // The graphics takes both the press and the release on the quad, so the touch target posts
    // "go" and no recorder is called.
    EXPECT_EQ(take(), Lines{"go"});
    EXPECT_EQ(calls, Lines{});
    // Outside the quad the graphics declines and the logic handler is asked.
    touch(0, 0.9f, 0.9f);
    EXPECT_EQ(calls, Lines{"late 0 ''"});
    EXPECT_EQ(take(), Lines{"ui:away"});
}

// With no targets, the press is the only phase that posts "ui:away".
TEST_F(TouchRouterTest, WithoutHandlersEveryPressIsUnhandled) {
    load<TouchRouter>("<TouchRouter name='r' txunhandled='ui:away'/>", "TouchRouter");
    take();
    touch(0, 0.5f, 0.5f);
    touch(2, 0.5f, 0.5f);
    touch(1, 0.5f, 0.5f);
    EXPECT_EQ(take(), Lines{"ui:away"});
}

}  // namespace
