// Touch dispatch of QuadGraphics without GL: the hit rule, the order in
// which hit quads are offered, the whole-object notification, captured
// pointers and what happens to them when handlers or quads go.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "QuadDocuments.h"
#include "graphics/QuadGraphics.h"

namespace {

typedef QuadGraphics::Quad Quad;

// Records every call as "NAME x y inside captured" (positions to two
// decimals) and answers from a script (0 once the script runs out).
class RecordingHandler : public ScreenGraphicsHandler {
public:
    explicit RecordingHandler(std::string tag = "") : tag(std::move(tag)) {}
    // The unnamed third argument is ignored; size and name are dereferenced, so every call the
    // graphics makes must pass both. A line reads tag, phase/pointer, name, position, size, then
    // the inside and captured flags, e.g. "1:0/0 c 0.44 0.34 0.75x0.75 1 0".
    int handleTouch(int phase, int pointerId, int, const Vec2f* size, const String* name, float x, float y, int inside,
                    int captured) override {
        char line[200];
        std::snprintf(line, sizeof line, "%s%d/%d %s %.2f %.2f %.2fx%.2f %d %d", tag.c_str(), phase, pointerId,
                      name->c_str(), x, y, size->x, size->y, inside, captured);
        calls.push_back(line);
        // onCall runs before the answer is taken, so a test can release tokens while the graphics
        // is still dispatching this very event.
        if (onCall) onCall();
        // Answers are consumed from the front, one per call; a handler with no script left
        // declines everything with 0.
        if (answers.empty()) return 0;
        int r = answers.front();
        answers.erase(answers.begin());
        return r;
    }
    std::string tag;
    std::vector<std::string> calls;
    std::vector<int> answers;
    std::function<void()> onCall;
};

// Linear search by name. A missing name is a non-fatal failure and the first quad is returned so
// the test carries on; the list must then hold at least one quad.
Quad& quadNamed(QuadGraphics& g, const char* name) {
    for (RefPtr<Quad>& q : g.quads)
        if (q->name == name) return *q;
    ADD_FAILURE() << "no quad " << name;
    return *g.quads[0];
}

// Without a GL context nothing lays the quads out, so the rectangle written here is the one that
// hit testing and the reported positions use.
void place(QuadGraphics& g, const char* name, float x, float y, float w, float h) {
    Rect& r = quadNamed(g, name).layoutResult.rect;
    r.position = Vec2f(x, y);
    r.size = Vec2f(w, h);
}

// An empty incoming name: hit quads are then reported under their bare names, while a name such as
// "list" gives "list:far".
const String kRouter;

// Three overlapping quads: "a" and "b" equally far from the touch, "c"
// nearer; "far" is interactive but not under the touch.
class QuadGraphicsTouch : public ::testing::Test {
protected:
    // Centres: a (0.375, 0.375), b (0.625, 0.375), c (0.4375, 0.4375), far (0.85, 0.85). A touch
    // at (0.5, 0.4) lies inside a, b and c but not far; one at (0.85, 0.85) lies only inside far.
    void SetUp() override {
        g = kvtest::readQuadGraphics(
            "<QuadGraphics name='panel'><Quad name='a' interactive='1'/><Quad name='b' interactive='1'/>"
            "<Quad name='c' interactive='1'/><Quad name='far' interactive='1'/></QuadGraphics>");
        place(*g, "a", 0.0f, 0.0f, 0.75f, 0.75f);
        place(*g, "b", 0.25f, 0.0f, 0.75f, 0.75f);
        place(*g, "c", 0.0625f, 0.0625f, 0.75f, 0.75f);
        place(*g, "far", 0.8f, 0.8f, 0.1f, 0.1f);
    }
    // Only phase, position and pointer vary; the rest is fixed: no size, the empty name, inside 1
    // and not captured.
    int touch(int phase, float x, float y, int pointer = 0) {
        return g->handleTouch(phase, pointer, 1, nullptr, &kRouter, x, y, 1, 0);
    }
    std::unique_ptr<QuadGraphics> g;
};

// Each case is an offset from the quad's centre. Below 0.2 on both sides a quad counts twice its
// size (0.1 wide reaches 0.1 from the centre, exclusive); otherwise only its own half sizes count
// (0.1 x 0.3 reaches 0.05 across, 0.15 down). With tolerance 0.25 the 0.4 x 0.2 quad reaches past
// its sides: 0.249 across is in, 0.25 out.
TEST_F(QuadGraphicsTouch, HitRule) {
    const struct {
        const char* name;
        double dx, dy, w, h;
        float tolerance;
        bool hit;
    } cases[] = {
        {"small quad takes twice its size", 0.09, 0.0, 0.1, 0.1, -1.0f, true},
        {"small quad edge of the doubled area is outside", 0.1, 0.0, 0.1, 0.1, -1.0f, false},
        {"tall quad takes only its own width", 0.09, 0.0, 0.1, 0.3, -1.0f, false},
        {"tall quad inside its half width", 0.049, 0.0, 0.1, 0.3, -1.0f, true},
        {"tall quad half width exactly is outside", 0.05, 0.0, 0.1, 0.3, -1.0f, false},
        {"quad of exactly 0.2 is a large one", 0.15, 0.0, 0.2, 0.1, -1.0f, false},
        {"vertical offset counts too", 0.0, 0.16, 0.1, 0.3, -1.0f, false},
        {"tolerance widens every side", 0.249, 0.0, 0.4, 0.2, 0.25f, true},
        {"tolerance edge is outside", 0.25, 0.0, 0.4, 0.2, 0.25f, false},
        {"tolerance below", 0.0, 0.149, 0.4, 0.2, 0.25f, true},
        {"tolerance zero uses the size rule", 0.09, 0.0, 0.1, 0.1, 0.0f, true},
        {"empty quad is never hit", 0.0, 0.0, 0.0, 0.0, -1.0f, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(QuadGraphics::hits(c.dx, c.dy, c.w, c.h, c.tolerance), c.hit);
        // The mirrored offset must give the same answer, so the area is symmetric about the
        // centre.
        EXPECT_EQ(QuadGraphics::hits(-c.dx, -c.dy, c.w, c.h, c.tolerance), c.hit);
    }
}

// Which quad (if any) a press at a point reaches, per quad state.
TEST_F(QuadGraphicsTouch, WhichQuadsAreOffered) {
    // Interactive 1, -1 and "true" need the quad visible and opaque, 2 ignores both, and 0 or no
    // attribute never offers the quad. A scrolled quad is hit-tested at its place shifted down by
    // scrollOffset.y, a floating one at its own place.
    const struct {
        const char* name;
        const char* quadAttributes;
        float scrollY;
        float x, y;
        const char* expected;  // the first call, or "" for none
    } cases[] = {
        {"interactive quad", "interactive='1'", 0.0f, 0.5f, 0.5f, "0/0 q 0.05 0.05 0.10x0.10 1 0"},
        {"not interactive", "", 0.0f, 0.5f, 0.5f, ""},
        {"interactive 0", "interactive='0'", 0.0f, 0.5f, 0.5f, ""},
        {"hidden, interactive 1", "interactive='1' visible='false'", 0.0f, 0.5f, 0.5f, ""},
        {"hidden, interactive 2", "interactive='2' visible='false'", 0.0f, 0.5f, 0.5f, "0/0 q 0.05 0.05 0.10x0.10 1 0"},
        {"translucent, interactive 1", "interactive='true' opacity='0.5'", 0.0f, 0.5f, 0.5f, ""},
        {"translucent, interactive 2", "interactive='2' opacity='0.5'", 0.0f, 0.5f, 0.5f,
         "0/0 q 0.05 0.05 0.10x0.10 1 0"},
        {"negative acts like 1", "interactive='-1'", 0.0f, 0.5f, 0.5f, "0/0 q 0.05 0.05 0.10x0.10 1 0"},
        {"negative hidden", "interactive='-1' visible='false'", 0.0f, 0.5f, 0.5f, ""},
        {"doubled area of a small quad", "interactive='1'", 0.0f, 0.58f, 0.5f, "0/0 q 0.13 0.05 0.10x0.10 1 0"},
        {"scrolled quad moves with the offset", "interactive='1'", 0.2f, 0.5f, 0.7f, "0/0 q 0.05 0.05 0.10x0.10 1 0"},
        {"scrolled quad left its place", "interactive='1'", 0.2f, 0.5f, 0.5f, ""},
        {"floating quad ignores the offset", "interactive='1' float='true'", 0.2f, 0.5f, 0.5f,
         "0/0 q 0.05 0.05 0.10x0.10 1 0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<QuadGraphics> g = kvtest::readQuadGraphics(
            std::string("<QuadGraphics name='g'><Quad name='q' ") + c.quadAttributes + "/></QuadGraphics>");
        // The quad spans 0.45..0.55, so a press at (0.5, 0.5) is reported 0.05, 0.05 from its
        // corner; at x 0.58 it is 0.08 off centre, inside the doubled reach of 0.1.
        place(*g, "q", 0.45f, 0.45f, 0.1f, 0.1f);
        g->scrollOffset = Vec2f(0.0f, c.scrollY);
        RecordingHandler h;
        h.answers = {1};
        // The returned token keeps the handler registered; releasing it unregisters the handler,
        // so it must live until the touch is sent.
        RefPtr<Token> token = g->addScreenGraphicsHandler(&h);
        int r = g->handleTouch(0, 0, 1, nullptr, &kRouter, c.x, c.y, 1, 0);
        // An empty expectation means no call at all and a return of 0.
        if (*c.expected) {
            ASSERT_EQ(h.calls.size(), 1u);
            EXPECT_EQ(h.calls[0], c.expected);
            EXPECT_EQ(r, 1);
        } else {
            EXPECT_TRUE(h.calls.empty());
            EXPECT_EQ(r, 0);
        }
    }
}

// With every answer 0 all three hit quads are offered, nearest centre first: c is 0.0625 across
// and 0.0375 up, a and b both 0.125 across and 0.025 down, and the tie goes to b, later in the
// list. Positions are relative to each quad's corner, e.g. c at 0.5 - 0.0625 = 0.44.
TEST_F(QuadGraphicsTouch, NearestCentreFirstTiesToTheLaterQuad) {
    RecordingHandler h;
    RefPtr<Token> token = g->addScreenGraphicsHandler(&h);
    // At (0.5, 0.4) the centres of a and b are equally far, c's nearer.
    EXPECT_EQ(touch(0, 0.5f, 0.4f), 0);
    EXPECT_EQ(h.calls, (std::vector<std::string>{"0/0 c 0.44 0.34 0.75x0.75 1 0", "0/0 b 0.25 0.40 0.75x0.75 1 0",
                                                 "0/0 a 0.50 0.40 0.75x0.75 1 0"}));
}

// Offering goes quad by quad, each quad to every handler in registration order: both see c and
// decline, on b the first declines and the second takes it with 1, so a is never offered.
TEST_F(QuadGraphicsTouch, HandlersInRegistrationOrderUntilOneTakesIt) {
    RecordingHandler first("1:"), second("2:");
    RefPtr<Token> t1 = g->addScreenGraphicsHandler(&first);
    RefPtr<Token> t2 = g->addScreenGraphicsHandler(&second);
    second.answers = {0, 1};
    EXPECT_EQ(touch(1, 0.5f, 0.4f), 1);
    EXPECT_EQ(first.calls,
              (std::vector<std::string>{"1:1/0 c 0.44 0.34 0.75x0.75 1 0", "1:1/0 b 0.25 0.40 0.75x0.75 1 0"}));
    EXPECT_EQ(second.calls,
              (std::vector<std::string>{"2:1/0 c 0.44 0.34 0.75x0.75 1 0", "2:1/0 b 0.25 0.40 0.75x0.75 1 0"}));
    // Released: the other handler alone is offered the touch.
    t1.reset();
    first.calls.clear();
    second.answers = {1};
    EXPECT_EQ(touch(1, 0.5f, 0.4f), 1);
    // After its token is released the first handler receives nothing, not even a declined offer.
    EXPECT_TRUE(first.calls.empty());
}

// Pointer 3 is passed through, and the quad's name is prefixed with the incoming "list" and a
// colon.
TEST_F(QuadGraphicsTouch, HitNameQualifiedByTheIncomingName) {
    RecordingHandler h;
    h.answers = {1};
    RefPtr<Token> token = g->addScreenGraphicsHandler(&h);
    const String outer("list");
    EXPECT_EQ(g->handleTouch(0, 3, 1, nullptr, &outer, 0.85f, 0.85f, 1, 0), 1);
    EXPECT_EQ(h.calls, (std::vector<std::string>{"0/3 list:far 0.05 0.05 0.10x0.10 1 0"}));
}

TEST_F(QuadGraphicsTouch, ObjectOffsetScalesItsYByTheScreenAspect) {
    RecordingHandler h;
    h.answers = {1};
    RefPtr<Token> token = g->addScreenGraphicsHandler(&h);
    g->globalOffset = Vec2f(0.1f, 0.2f);
    g->screenAspect = 0.5f;
    EXPECT_EQ(touch(0, 0.95f, 0.95f), 1);
    EXPECT_EQ(h.calls, (std::vector<std::string>{"0/0 far 0.05 0.05 0.10x0.10 1 0"}));
}

TEST_F(QuadGraphicsTouch, WithoutHandlersNothingIsHit) { EXPECT_EQ(touch(0, 0.85f, 0.85f), 0); }

// At half opacity, presses (phase 0) and moves (phase 2) return 0 without any call, while phases 1
// and 3 still reach far; a hidden object refuses the press as well.
TEST_F(QuadGraphicsTouch, TranslucentObjectRefusesPressAndMoveButPassesRelease) {
    RecordingHandler h;
    RefPtr<Token> token = g->addScreenGraphicsHandler(&h);
    g->opacity = 0.5f;
    h.answers = {1, 1, 1, 1};
    EXPECT_EQ(touch(0, 0.85f, 0.85f), 0);
    EXPECT_EQ(touch(2, 0.85f, 0.85f), 0);
    EXPECT_EQ(touch(1, 0.85f, 0.85f), 1);
    EXPECT_EQ(touch(3, 0.85f, 0.85f), 1);
    EXPECT_EQ(h.calls,
              (std::vector<std::string>{"1/0 far 0.05 0.05 0.10x0.10 1 0", "3/0 far 0.05 0.05 0.10x0.10 1 0"}));
    g->opacity = 1.0f;
    g->visible = false;
    EXPECT_EQ(touch(0, 0.85f, 0.85f), 0);
}

// With interactive set, every handler is first told of the touch under the object's name, and then
// the quads are hit-tested as usual.
TEST_F(QuadGraphicsTouch, WholeObjectNotificationComesFirstAndIsIgnored) {
    g->interactive = true;
    RecordingHandler first("1:"), second("2:");
    RefPtr<Token> t1 = g->addScreenGraphicsHandler(&first);
    RefPtr<Token> t2 = g->addScreenGraphicsHandler(&second);
    first.answers = {2, 1};
    g->globalOffset = Vec2f(0.5f, 0.5f);
    // Untransformed position, size (0, 0), the object's name; the answer 2
    // captures nothing.
    EXPECT_EQ(touch(0, 0.0f, 0.0f), 0);
    // At (0, 0) the offset leaves no quad under the touch, so the call returns 0 although the
    // first handler answered 2 to the notification.
    EXPECT_EQ(first.calls, (std::vector<std::string>{"1:0/0 panel 0.00 0.00 0.00x0.00 1 0"}));
    EXPECT_EQ(second.calls, (std::vector<std::string>{"2:0/0 panel 0.00 0.00 0.00x0.00 1 0"}));
    first.calls.clear();
    // Here the y offset of 0.5 applies unscaled: 1.35 - 0.5 = 0.85 reaches far; the 0 given to the
    // notification changes nothing, and the 1 given for far is returned.
    first.answers = {0, 1};
    EXPECT_EQ(touch(1, 1.35f, 1.35f), 1);
    EXPECT_EQ(first.calls,
              (std::vector<std::string>{"1:1/0 panel 1.35 1.35 0.00x0.00 1 0", "1:1/0 far 0.05 0.05 0.10x0.10 1 0"}));
}

// The whole-object notification goes out from a copy of the list too: the
// first handler releasing itself during its call costs the others nothing,
// nor calls one of them twice.
TEST_F(QuadGraphicsTouch, HandlerReleasedDuringTheWholeObjectCallBreaksNothing) {
    // The first handler drops its own token from inside its notification call; the second and
    // third must each still be notified exactly once, and the list ends with two entries.
    g->interactive = true;
    RecordingHandler first("1:"), second("2:"), third("3:");
    RefPtr<Token> t1 = g->addScreenGraphicsHandler(&first);
    RefPtr<Token> t2 = g->addScreenGraphicsHandler(&second);
    RefPtr<Token> t3 = g->addScreenGraphicsHandler(&third);
    first.onCall = [&] { t1.reset(); };
    touch(0, 0.85f, 0.85f);
    auto wholeObjectCalls = [](const RecordingHandler& h) {
        return std::count_if(h.calls.begin(), h.calls.end(),
                             [](const std::string& c) { return c.find(" panel ") != std::string::npos; });
    };
    EXPECT_EQ(wholeObjectCalls(first), 1);
    EXPECT_EQ(wholeObjectCalls(second), 1) << ::testing::PrintToString(second.calls);
    EXPECT_EQ(wholeObjectCalls(third), 1) << ::testing::PrintToString(third.calls);
    EXPECT_EQ(g->handlers.size(), 2u);
}

// other, registered first, declines every offer, so h captures pointer 4 on far with its first
// answer of 2.
TEST_F(QuadGraphicsTouch, CaptureFollowsThePointerUntilTheReleaseEndsIt) {
    RecordingHandler other("o:"), h("h:");
    RefPtr<Token> t1 = g->addScreenGraphicsHandler(&other);
    RefPtr<Token> t2 = g->addScreenGraphicsHandler(&h);
    h.answers = {2, 2, 2, 1, 1};
    EXPECT_EQ(touch(0, 0.85f, 0.85f, 4), 2);
    // Moves go to the capturing handler first, inside or not, relative to
    // the captured quad.
    EXPECT_EQ(touch(2, 0.86f, 0.84f, 4), 2);
    // Captured flag 1 and inside 0: (0.5, 0.4) minus far's corner (0.8, 0.8) gives (-0.30, -0.40).
    EXPECT_EQ(touch(2, 0.5f, 0.4f, 4), 2);
    // Another pointer is hit-tested as usual.
    EXPECT_EQ(touch(0, 0.85f, 0.85f, 5), 1);
    // The release goes to the capturing handler outside the quad; its 1 is returned and the
    // capture ends.
    EXPECT_EQ(touch(1, 0.5f, 0.4f, 4), 1);
    EXPECT_EQ(h.calls, (std::vector<std::string>{
                           "h:0/4 far 0.05 0.05 0.10x0.10 1 0",
                           "h:2/4 far 0.06 0.04 0.10x0.10 1 1",
                           "h:2/4 far -0.30 -0.40 0.10x0.10 0 1",
                           "h:0/5 far 0.05 0.05 0.10x0.10 1 0",
                           "h:1/4 far -0.30 -0.40 0.10x0.10 0 1",
                       }));
    // other saw only the two hit-tested presses; events for the captured pointer never reached it.
    EXPECT_EQ(other.calls.size(), 2u);
    // Ended: the next event of pointer 4 is hit-tested.
    other.calls.clear();
    h.calls.clear();
    EXPECT_EQ(touch(2, 0.85f, 0.85f, 4), 0);
    EXPECT_EQ(other.calls, (std::vector<std::string>{"o:2/4 far 0.05 0.05 0.10x0.10 1 0"}));
    // Entries are emptied, never removed.
    EXPECT_TRUE(g->captures.contains(4));
    EXPECT_EQ(g->captures.get(4).handler, nullptr);
}

// A capture keeps delivering events after its quad turns translucent, but inside reads 0 even at
// the quad's own place.
TEST_F(QuadGraphicsTouch, CapturedQuadHiddenReportsOutside) {
    RecordingHandler h;
    RefPtr<Token> token = g->addScreenGraphicsHandler(&h);
    h.answers = {2, 2};
    EXPECT_EQ(touch(0, 0.85f, 0.85f), 2);
    quadNamed(*g, "far").opacity = 0.5f;
    EXPECT_EQ(touch(2, 0.85f, 0.85f), 2);
    EXPECT_EQ(h.calls.back(), "2/0 far 0.05 0.05 0.10x0.10 0 1");
}

// A 0 given to a captured move ends the capture, and the same event is hit-tested again: c, under
// the touch, takes it with 1, and that value is returned.
TEST_F(QuadGraphicsTouch, DeclinedCaptureIsHitTestedAnew) {
    RecordingHandler h;
    RefPtr<Token> token = g->addScreenGraphicsHandler(&h);
    h.answers = {2, 0, 1};
    EXPECT_EQ(touch(0, 0.85f, 0.85f), 2);
    EXPECT_EQ(touch(2, 0.5f, 0.4f), 1);
    EXPECT_EQ(h.calls, (std::vector<std::string>{"0/0 far 0.05 0.05 0.10x0.10 1 0", "2/0 far -0.30 -0.40 0.10x0.10 0 1",
                                                 "2/0 c 0.44 0.34 0.75x0.75 1 0"}));
    EXPECT_EQ(g->captures.get(0).handler, nullptr);
}

// The token is released before the handler is destroyed; the move that follows finds no capture
// and is hit-tested, so it reaches stays uncaptured.
TEST_F(QuadGraphicsTouch, CaptureOfAReleasedHandlerIsDropped) {
    std::unique_ptr<RecordingHandler> gone(new RecordingHandler("gone:"));
    RecordingHandler stays("stays:");
    RefPtr<Token> t1 = g->addScreenGraphicsHandler(gone.get());
    RefPtr<Token> t2 = g->addScreenGraphicsHandler(&stays);
    gone->answers = {2};
    EXPECT_EQ(touch(0, 0.85f, 0.85f), 2);
    t1.reset();
    gone.reset();
    stays.answers = {1};
    EXPECT_EQ(touch(2, 0.85f, 0.85f), 1);
    EXPECT_EQ(stays.calls, (std::vector<std::string>{"stays:2/0 far 0.05 0.05 0.10x0.10 1 0"}));
}

// Either way far leaves the list and the test drops its own reference; the next move of pointer 0
// is then hit-tested instead of going to the old quad.
TEST_F(QuadGraphicsTouch, CaptureOfARemovedQuadIsDropped) {
    const struct {
        const char* name;
        bool throughRemoveQuad;
    } cases[] = {{"removeQuad", true}, {"taken out of the list", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a freshly read object, which replaces the one before it.
        SetUp();
        RecordingHandler h;
        RefPtr<Token> token = g->addScreenGraphicsHandler(&h);
        h.answers = {2, 1};
        EXPECT_EQ(touch(0, 0.85f, 0.85f), 2);
        // far is the last quad read, so it is the one popped.
        RefPtr<Quad> far = g->quads.last();
        if (c.throughRemoveQuad)
            g->removeQuad(far);
        else
            g->quads.pop();
        far.reset();
        EXPECT_EQ(touch(2, 0.5f, 0.4f), 1);
        EXPECT_EQ(h.calls,
                  (std::vector<std::string>{"0/0 far 0.05 0.05 0.10x0.10 1 0", "2/0 c 0.44 0.34 0.75x0.75 1 0"}));
    }
}

// The first handler's call for far releases both its own token and the second's; dispatch must
// skip the second and still reach the third, whose 1 is returned.
TEST_F(QuadGraphicsTouch, HandlersReleasedDuringTheCallBreakNothing) {
    RecordingHandler first("1:"), second("2:"), third("3:");
    RefPtr<Token> t1 = g->addScreenGraphicsHandler(&first);
    RefPtr<Token> t2 = g->addScreenGraphicsHandler(&second);
    RefPtr<Token> t3 = g->addScreenGraphicsHandler(&third);
    // The first releases itself and the second; the third still gets the
    // touch, the second never.
    first.onCall = [&] {
        t1.reset();
        t2.reset();
    };
    third.answers = {1};
    EXPECT_EQ(touch(0, 0.85f, 0.85f), 1);
    EXPECT_EQ(first.calls.size(), 1u);
    EXPECT_TRUE(second.calls.empty());
    EXPECT_EQ(third.calls.size(), 1u);
    EXPECT_EQ(g->handlers.size(), 1u);
}

// Releasing b's token takes b out and keeps a and c in order; removing b again by pointer then
// changes nothing.
TEST_F(QuadGraphicsTouch, RemovingAHandlerKeepsTheOthersInOrder) {
    RecordingHandler a, b, c;
    RefPtr<Token> ta = g->addScreenGraphicsHandler(&a);
    RefPtr<Token> tb = g->addScreenGraphicsHandler(&b);
    RefPtr<Token> tc = g->addScreenGraphicsHandler(&c);
    tb.reset();
    ASSERT_EQ(g->handlers.size(), 2u);
    EXPECT_EQ(g->handlers[0], &a);
    EXPECT_EQ(g->handlers[1], &c);
    g->removeScreenGraphicsHandler(&b);
    EXPECT_EQ(g->handlers.size(), 2u);
}

}  // namespace

namespace {

// Quads appended and removed in numbers (a list rebuilt from a template):
// the order of the rest, the flags kept without a full pass per quad, and
// a capture on a removed quad emptied.
TEST(QuadGraphicsQuadList, AppendAndRemoveManyKeepOrderFlagsAndCaptures) {
    // One interactive quad and one plain quad, both opaque, so no blending is needed yet.
    std::unique_ptr<QuadGraphics> g = kvtest::readQuadGraphics(
        "<QuadGraphics name='page'><Quad name='a' interactive='1'/><Quad name='b'/></QuadGraphics>");
    EXPECT_FALSE(g->needsBlending);
    EXPECT_TRUE(g->allOpaque);
    QuadGraphics::QuadList added;
    // Each fragment is quoted and entered as a lone Quad, then appended; the translucent c turns
    // needsBlending on and allOpaque off.
    for (const char* xml : {"<Quad name='c' opacity='0.5'/>", "<Quad name='d' interactive='1'/>", "<Quad name='e'/>"}) {
        std::string text(xml);
        std::replace(text.begin(), text.end(), '\'', '"');
        QuickXmlTreeVisitor v(reinterpret_cast<const uint8_t*>(text.data()), text.size(), nullptr, nullptr);
        ASSERT_TRUE(v.enter("Quad"));
        added.push_back(g->appendQuad(v));
    }
    EXPECT_TRUE(g->needsBlending);
    EXPECT_FALSE(g->allOpaque);

    // A pointer captured on "d".
    Rect& r = added[1]->layoutResult.rect;
    // Placed by hand at 0.5..0.6, so a press at (0.55, 0.55) hits d's centre and the answer 2
    // captures pointer 0 there.
    r.position = Vec2f(0.5f, 0.5f);
    r.size = Vec2f(0.1f, 0.1f);
    RecordingHandler h;
    h.answers = {2};
    RefPtr<Token> token = g->addScreenGraphicsHandler(&h);
    const String none;
    EXPECT_EQ(g->handleTouch(0, 0, 1, nullptr, &none, 0.55f, 0.55f, 1, 0), 2);

    QuadGraphics::QuadList gone;
    gone.push_back(added[0]);
    gone.push_back(added[1]);
    // Removing c and d leaves a, b, e in order, resets the blending flags now that no translucent
    // quad remains, and empties the capture that pointed at d.
    g->removeQuads(gone);
    std::vector<std::string> names;
    for (const RefPtr<Quad>& q : g->quads) names.push_back(q->name.c_str());
    EXPECT_EQ(names, (std::vector<std::string>{"a", "b", "e"}));
    EXPECT_FALSE(g->needsBlending);
    EXPECT_TRUE(g->allOpaque);
    EXPECT_EQ(g->captures.get(0).quad, nullptr);
    token.reset();
}

}  // namespace
