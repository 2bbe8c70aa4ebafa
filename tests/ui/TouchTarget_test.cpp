// TouchTarget on a real logic engine and a QuadGraphics without GL: event
// sequences given straight to the handler (results and posted messages),
// touches fed in through "input:touch", pause, and what is refused at load.
#include "ui/TouchTarget.h"

#include "UiWorld.h"
#include "graphics/GraphicsInfo.h"

namespace {

typedef std::vector<std::string> Lines;

// Each test gets one QuadGraphics named "menu" with two interactive quads and their rectangles
// already published, so a TouchTarget can be loaded over it.
class TouchTargetTest : public kvtest::UiWorld {
protected:
    void SetUp() override {
        UiWorld::SetUp();
        menu = addQuads(
            "<QuadGraphics name='menu'><Quad name='run' interactive='1'/>"
            "<Quad name='quit' interactive='1'/></QuadGraphics>");
        // run covers x 0.1 to 0.4 and y 0.1 to 0.2, and quit covers x 0.1 to 0.4 and y 0.5 to 0.6.
        // A touch at (0.25, 0.15) therefore lands on run, and one at (0.9, 0.9) lands on neither.
        place(menu, "run", 0.1f, 0.1f, 0.3f, 0.1f);
        place(menu, "quit", 0.1f, 0.5f, 0.3f, 0.1f);
    }
    // Two Areas share the name run, so one hit on run drives both; quit has an empty txselect; the
    // Other element is not read as an area. extra is spliced into the opening tag as attributes. A
    // numeric value such as run:focus,1 shows in the journal as "run:focus:1".
    TouchTarget* loadMenuTarget(const std::string& extra = "") {
        return load<TouchTarget>(
            "<TouchTarget graphics='menu' txselect='ui:click' txunhandled='ui:miss' " + extra +
                "><Area name='run' txfocus='run:focus,1' txunfocus='run:unfocus' txselect='ui:run-trigger'/>"
                "<Area name='run' txfocus='run:glow'/>"
                "<Area name='quit' txfocus='quit:focus' txunfocus='quit:unfocus' txselect=''/>"
                "<Other name='run' txfocus='never'/></TouchTarget>",
            "TouchTarget");
    }
    QuadGraphics* menu = nullptr;
};

// One event given to the handler as the QuadGraphics would.
struct Event {
    // In these cases 0 is a press, 1 a release, 2 a drag and 3 a cancel.
    int phase;
    int pointer;
    // The quad name the handler is told was hit.
    const char* hit;
    int inside;
    int captured;
    // Expected return of handleTouch: in these cases 2 after a press that takes an area, 1 for
    // other handled events, and 0 when nothing is handled.
    int result;
    // The journal lines expected after dispatch, in order.
    Lines posted;
};

TEST_F(TouchTargetTest, EventSequences) {
    const struct {
        const char* name;
        std::vector<Event> events;
    } cases[] = {
        {"press and release over the area",
         {{0, 0, "run", 1, 0, 2, {"run:focus:1", "run:glow"}},
          {2, 0, "run", 1, 1, 2, {}},
          // Both areas named "run" let go: the object's select goes once per area.
          {1, 0, "run", 1, 1, 1, {"run:unfocus", "ui:run-trigger", "ui:click", "ui:click"}}}},
        {"a second press of the same pointer posts nothing",
         {{0, 0, "quit", 1, 0, 2, {"quit:focus"}}, {0, 0, "quit", 1, 0, 0, {}}}},
        {"an empty area text posts nothing, the object's select still goes",
         {{0, 0, "quit", 1, 0, 2, {"quit:focus"}}, {1, 0, "quit", 1, 1, 1, {"quit:unfocus", "ui:click"}}}},
        {"release on an area not pressed", {{1, 0, "run", 1, 0, 0, {}}}},
        {"drag over a released area is handled without capture", {{2, 0, "quit", 1, 0, 1, {}}}},
        {"another pointer cannot take or release a held area",
         {{0, 0, "quit", 1, 0, 2, {"quit:focus"}},
          {0, 1, "quit", 1, 0, 0, {}},
          {1, 1, "quit", 1, 0, 0, {}},
          {3, 1, "quit", 1, 0, 0, {}},
          {1, 0, "quit", 1, 1, 1, {"quit:unfocus", "ui:click"}}}},
        {"sliding off while captured unfocuses without select",
         {{0, 0, "run", 1, 0, 2, {"run:focus:1", "run:glow"}},
          {2, 0, "run", 0, 1, 0, {"run:unfocus"}},
          {2, 0, "run", 0, 1, 0, {}}}},
        {"cancel unfocuses", {{0, 0, "quit", 1, 0, 2, {"quit:focus"}}, {3, 0, "quit", 1, 1, 1, {"quit:unfocus"}}}},
        {"a name no area has", {{0, 0, "nothing", 1, 0, 0, {}}, {0, 0, "", 1, 0, 0, {}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // With systemTouch='false' the test drives handleTouch directly, and a fresh target is
        // loaded for every case.
        TouchTarget* t = loadMenuTarget("systemTouch='false'");
        // Drops whatever loading posted, so each event's expectation sees only its own messages.
        take();
        for (size_t i = 0; i < c.events.size(); ++i) {
            SCOPED_TRACE(i);
            const Event& e = c.events[i];
            String hit(e.hit);
            EXPECT_EQ(t->handleTouch(e.phase, e.pointer, 1, nullptr, &hit, 0.0f, 0.0f, e.inside, e.captured), e.result);
            // Messages the handler posted reach the journal only once the board dispatches.
            dispatch();
            EXPECT_EQ(take(), e.posted);
        }
        // After any sequence, an area counts as pressed exactly when it holds a pointer; -1 means
        // none.
        for (const TouchTarget::Area& a : t->areas) EXPECT_EQ(a.pressed, a.touchId != -1);
        // Drops the target and the logic engine, so no press carries over into the next case.
        fresh();
    }
}

TEST_F(TouchTargetTest, InjectedTouchesReachTheAreasThroughTheGraphics) {
    TouchTarget* t = loadMenuTarget();
    // With no name attribute, the target's name comes out as its graphics' name.
    EXPECT_EQ(t->getName(), "menu");
    // Three Area elements are read; the Other element is not counted.
    EXPECT_EQ(t->areas.size(), 3u);
    touch(0, 0.25f, 0.15f);
    EXPECT_EQ(take(), (Lines{"run:focus:1", "run:glow"}));
    touch(1, 0.25f, 0.15f);
    EXPECT_EQ(take(), (Lines{"run:unfocus", "ui:run-trigger", "ui:click", "ui:click"}));
    // A press on nothing posts the unhandled name; other phases never do.
    touch(0, 0.9f, 0.9f);
    EXPECT_EQ(take(), (Lines{"ui:miss"}));
    touch(2, 0.9f, 0.9f);
    touch(1, 0.9f, 0.9f);
    EXPECT_EQ(take(), Lines{});
}

TEST_F(TouchTargetTest, PauseReleasesEveryPressedAreaInOrder) {
    TouchTarget* t = loadMenuTarget("systemTouch='false'");
    String run("run"), quit("quit");
    // Pointer 0 holds both run areas and pointer 1 holds quit, so both names are pressed when the
    // pause arrives.
    t->handleTouch(0, 0, 1, nullptr, &run, 0, 0, 1, 0);
    t->handleTouch(0, 1, 1, nullptr, &quit, 0, 0, 1, 0);
    dispatch();
    take();
    post("game:pause");
    // The pause itself is journaled first, then each held area unfocuses in area order, with no
    // select posted. The second run area has no txunfocus, so run:unfocus appears once.
    EXPECT_EQ(take(), (Lines{"game:pause", "run:unfocus", "quit:unfocus"}));
    for (const TouchTarget::Area& a : t->areas) EXPECT_FALSE(a.pressed);
}

TEST_F(TouchTargetTest, MissingOrWrongGraphicsIsLoggedAndNeverUsed) {
    // A logic-only target still joins the engine and follows the pause.
    const struct {
        const char* name;
        const char* xml;
        const char* log;
    } cases[] = {
        {"missing", "<TouchTarget name='t' graphics='none'/>", "TouchTarget[t] cannot find graphics \"none\""},
        {"empty", "<TouchTarget name='t'/>", "TouchTarget[t] cannot find graphics \"\""},
        {"not a QuadGraphics", "<TouchTarget name='t' graphics='notquads'/>",
         "TouchTarget[t] graphics \"notquads\" is not a QuadGraphics"},
    };
    // A graphics object of another kind under the name.
    class Other : public GraphicsBase {
    public:
        void render(RenderInfo&) override {}
        String getName() override { return String("notquads"); }
        bool isVisible() override { return true; }
        GraphicsInfo* getInfo() override { return &info; }
        int initialize(System*, GLContext*, GraphicsEngine*, TreeVisitor&, bool) override { return 0; }
        const Vec3f* getPosition() override { return nullptr; }
        GraphicsInfo info;
    } other;
    other.info.type = GraphicsInfo::kScreen;
    // Registers a non-QuadGraphics under "notquads", so that lookup finds an object of the wrong
    // kind.
    engine.addGraphics(&other);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        kvtest::StderrCapture log;
        TouchTarget* t = load<TouchTarget>(c.xml, "TouchTarget");
        std::vector<std::string> lines = messages(log.text());
        EXPECT_NE(std::find(lines.begin(), lines.end(), c.log), lines.end()) << log.text();
        // On every refusal the pointer stays null rather than pointing at the wrong object.
        EXPECT_EQ(t->graphics, nullptr);
        EXPECT_EQ(logic->find("t"), t);
        // Feeds a touch to a target whose graphics stayed null.
        touch(0, 0.5f, 0.5f);
        fresh();
    }
    // other lives on the stack, so it is removed before the test returns and the engine's pointer
    // to it goes away.
    engine.removeGraphics(&other);
}

}  // namespace
