// PageScroller on a real logic engine (its timer steps with the engine's
// update) over a small QuadGraphics page without GL: bounds, the rubber
// band and the refresh pull, coasting and settling, snap, autoscroll,
// scrollToItem and aspect changes, and a scroller missing its graphics.
#include "ui/PageScroller.h"

#include <cmath>

#include "UiWorld.h"
#include "graphics/LayoutManager.h"

namespace {

typedef std::vector<std::string> Lines;

// A view of height 0.5 at y 0.1 (the input quad "view" of "frame") over a
// page of `rows` items of height 0.2 starting at y 0.1.
class PageScrollerTest : public kvtest::UiWorld {
protected:
    void makePage(int rows) {
        frame = addQuads("<QuadGraphics name='frame'><Quad name='view' interactive='1' float='1'/></QuadGraphics>");
        place(frame, "view", 0.0f, 0.1f, 1.0f, 0.5f);
        std::string xml = "<QuadGraphics name='page'>";
        for (int i = 0; i < rows; ++i) xml += "<Quad name='row" + std::to_string(i) + "'/>";
        xml += "<Quad name='title' float='1'/></QuadGraphics>";
        page = addQuads(xml);
        for (int i = 0; i < rows; ++i)
            place(page, ("row" + std::to_string(i)).c_str(), 0.0f, 0.1f + 0.2f * float(i), 1.0f, 0.2f);
        place(page, "title", 0.0f, 0.0f, 1.0f, 0.1f);
    }
    // A scroller over the page; attributes may replace "input" and "target".
    PageScroller* scroller(const std::string& attributes) {
        std::string xml = "<PageScroller on='page:on' off='page:off' " + attributes;
        if (attributes.find("input=") == std::string::npos) xml += " input='frame:view'";
        if (attributes.find("target=") == std::string::npos) xml += " target='page'";
        PageScroller* s = load<PageScroller>(xml + "/>", "PageScroller");
        post("page:on");
        return s;
    }
    void steps(int n, float dt = 1.0f / 60.0f) {
        for (int i = 0; i < n; ++i) logic->update(true, dt);
    }
    void restart() {
        TearDown();
        fresh();
    }
    float shown() const { return page->scrollOffset.y; }
    QuadGraphics* frame = nullptr;
    QuadGraphics* page = nullptr;
};

TEST_F(PageScrollerTest, Bounds) {
    const struct {
        const char* name;
        int rows;
        const char* attributes;
        bool overflow;
        float minOffset, maxOffset, itemSize;
    } cases[] = {
        {"content taller than the view", 5, "", true, -0.5f, 0.0f, 0.2f},
        {"content that fits", 2, "", false, 0.0f, 0.0f, 0.2f},
        {"a margin of one item on both ends", 5, "margin='1'", true, -0.7f, 0.2f, 0.2f},
        {"centred on the first and last item", 5, "centerFocus='1'", true, -0.65f, 0.15f, 0.2f},
        // The outlet "row4" is 0.2 high: the content fits; the view's top
        // counts when the target names an outlet. No item is measured.
        {"an outlet gives the content height", 5, "target='page:row4'", false, 0.0f, 0.1f, 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        makePage(c.rows);
        PageScroller* s = scroller(c.attributes);
        EXPECT_EQ(s->overflow, c.overflow);
        EXPECT_NEAR(s->minOffset, c.minOffset, 1e-5f);
        EXPECT_NEAR(s->maxOffset, c.maxOffset, 1e-5f);
        EXPECT_NEAR(s->itemSize, c.itemSize, 1e-6f);
        EXPECT_TRUE(s->active);
        restart();
    }
}

TEST_F(PageScrollerTest, RubberBandPostsOneRefreshPerDrag) {
    makePage(2);
    PageScroller* s = scroller("txrefresh='scores:refresh' scrollwhenallvisible='false'");
    EXPECT_EQ(s->getName(), "page");
    take();
    touch(0, 0.5f, 0.2f);
    EXPECT_EQ(shown(), 0.0f);
    touch(2, 0.5f, 0.5f);
    steps(1);
    // 0.3 past the upper bound (0) shows half of it.
    EXPECT_NEAR(shown(), 0.15f, 1e-3f);
    touch(2, 0.5f, 0.55f);
    steps(1);
    EXPECT_NEAR(shown(), 0.175f, 1e-3f);
    EXPECT_EQ(take(), Lines{"scores:refresh"});
    // Released beyond the bound: the next step puts it on the bound and stops.
    touch(1, 0.5f, 0.55f);
    steps(1);
    EXPECT_EQ(shown(), s->maxOffset);
    EXPECT_FALSE(s->timer->isRegistered());
    // A new drag can post again.
    touch(0, 0.5f, 0.2f);
    touch(2, 0.5f, 0.5f);
    steps(1);
    EXPECT_EQ(take(), Lines{"scores:refresh"});
}

TEST_F(PageScrollerTest, DefaultRefusesDragsOverOverflowingContent) {
    makePage(5);
    PageScroller* s = scroller("");
    String view("view");
    EXPECT_EQ(s->handleTouch(0, 0, 1, nullptr, &view, 0.0f, 0.2f, 1, 0), 1);
    EXPECT_FALSE(s->dragging);
    // A drag without a drag start moves nothing.
    EXPECT_EQ(s->handleTouch(2, 0, 1, nullptr, &view, 0.0f, 0.0f, 1, 0), 1);
    String other("other");
    EXPECT_EQ(s->handleTouch(0, 0, 1, nullptr, &other, 0.0f, 0.2f, 1, 0), 0);
}

TEST_F(PageScrollerTest, DragCoastAndSettle) {
    makePage(10);
    PageScroller* s = scroller("scrollwhenallvisible='false'");
    String view("view");
    EXPECT_EQ(s->handleTouch(0, 0, 1, nullptr, &view, 0.0f, 0.4f, 1, 0), 2);
    // A second pointer is ignored while the first drags.
    EXPECT_EQ(s->handleTouch(0, 1, 1, nullptr, &view, 0.0f, 0.4f, 1, 0), 0);
    EXPECT_EQ(s->handleTouch(2, 1, 1, nullptr, &view, 0.0f, 0.1f, 1, 0), 0);
    steps(1);
    for (int i = 1; i <= 5; ++i) {
        s->handleTouch(2, 0, 1, nullptr, &view, 0.0f, 0.4f - 0.02f * float(i), 1, 0);
        steps(1);
    }
    EXPECT_NEAR(shown(), -0.1f, 1e-4f);
    EXPECT_EQ(s->handleTouch(1, 0, 1, nullptr, &view, 0.0f, 0.3f, 1, 0), 1);
    EXPECT_LT(s->velocity, -1.0f);
    float before = shown();
    steps(1);
    EXPECT_LT(shown(), before);
    steps(600);
    EXPECT_FALSE(s->timer->isRegistered());
    EXPECT_GE(shown(), s->minOffset);
    EXPECT_LE(shown(), s->maxOffset);
    EXPECT_EQ(s->velocity, 0.0f);
}

TEST_F(PageScrollerTest, SnapHeadsForWholeItems) {
    const struct {
        float offset, velocity, rest;
    } cases[] = {{-2.7f, 0.0f, -2.0f}, {2.7f, 0.0f, 3.0f}, {-2.7f, 0.5f, -1.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.offset);
        // Items of height 1 under a view at the top: with a margin of four
        // items the bounds are [-5.5, 4].
        frame = addQuads("<QuadGraphics name='frame'><Quad name='view' interactive='1' float='1'/></QuadGraphics>");
        place(frame, "view", 0.0f, 0.0f, 1.0f, 0.5f);
        page = addQuads("<QuadGraphics name='page'><Quad name='a'/><Quad name='b'/></QuadGraphics>");
        place(page, "a", 0.0f, 0.0f, 1.0f, 1.0f);
        place(page, "b", 0.0f, 1.0f, 1.0f, 1.0f);
        PageScroller* s = scroller("snap='1' margin='4'");
        ASSERT_NEAR(s->minOffset, -5.5f, 1e-5f);
        ASSERT_NEAR(s->maxOffset, 4.0f, 1e-5f);
        s->offset = c.offset;
        s->velocity = c.velocity;
        s->step(0.0f, 0.0f);
        EXPECT_NEAR(s->restOffset, c.rest, 1e-5f);
        restart();
    }
}

TEST_F(PageScrollerTest, SnapWithoutItemSizeIsSkipped) {
    makePage(0);
    PageScroller* s = scroller("snap='1'");
    // The empty page's bounds are [0, 0]: at rest on them, snap would take
    // the remainder by 0.
    ASSERT_EQ(s->itemSize, 0.0f);
    s->step(0.0f, 0.0f);
    EXPECT_EQ(s->restOffset, 0.0f);
    EXPECT_EQ(shown(), 0.0f);
}

TEST_F(PageScrollerTest, AutoscrollMovesAtConstantSpeedAndStopsOnTheBound) {
    makePage(5);
    PageScroller* s = scroller("autoscroll='1'");
    EXPECT_EQ(shown(), 0.0f);
    steps(1, 1.0f);
    float before = shown();
    steps(1, 1.0f);
    EXPECT_NEAR(shown() - before, -0.15f, 1e-4f);
    steps(10, 1.0f);
    EXPECT_FALSE(s->timer->isRegistered());
    EXPECT_EQ(shown(), s->minOffset);
}

TEST_F(PageScrollerTest, ScrollToItem) {
    makePage(10);
    PageScroller* s = scroller("");
    s->scrollToItem(3);
    EXPECT_NEAR(shown(), -0.6f, 1e-5f);
    s->scrollToItem(10);
    EXPECT_NEAR(shown(), s->minOffset, 1e-5f);
    EXPECT_EQ(s->pendingItem, 10);
    restart();
    // Without overflow nothing moves; the next layout callback applies the
    // item once the page has grown.
    makePage(2);
    LayoutManager* lm = load<LayoutManager>("<LayoutManager name='lm' targets='frame'/>", "LayoutManager");
    s = scroller("layoutManager='lm'");
    ASSERT_EQ(s->layoutManager, lm);
    s->scrollToItem(1);
    EXPECT_EQ(shown(), 0.0f);
    place(frame, "view", 0.0f, 0.1f, 1.0f, 0.1f);
    s->onLayout(Vec2f(), Vec2f());
    EXPECT_NEAR(shown(), -0.2f, 1e-5f);
}

TEST_F(PageScrollerTest, AspectChangeWhileInactiveMeasuresButDoesNotWrite) {
    makePage(10);
    PageScroller* s = scroller("");
    s->scrollToItem(5);
    post("page:off");
    place(frame, "view", 0.0f, 0.1f, 1.0f, 2.5f);
    post("camera:aspect");
    EXPECT_NEAR(s->offset, 0.0f, 1e-5f);
    EXPECT_NEAR(shown(), -1.0f, 1e-5f);
    post("page:on");
    EXPECT_NEAR(shown(), 0.0f, 1e-5f);
}

TEST_F(PageScrollerTest, MissingOrWrongGraphicsLeavesItIdle) {
    const struct {
        const char* name;
        const char* attributes;
        const char* log;
    } cases[] = {
        {"no target", "target='none'", "PageScroller cannot find target \"none\""},
        {"no input", "input='none:view'", "PageScroller cannot find input \"none\""},
        {"layout manager of another kind", "layoutManager='other'",
         "PageScroller[page] layoutManager \"other\" is not a LayoutManager"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        makePage(10);
        load<PageScroller>("<PageScroller name='other' input='frame:view' target='page'/>", "PageScroller");
        kvtest::StderrCapture log;
        PageScroller* s = scroller(std::string("name='page' ") + c.attributes);
        Lines lines = messages(log.text());
        EXPECT_NE(std::find(lines.begin(), lines.end(), c.log), lines.end()) << log.text();
        String view("view");
        s->handleTouch(0, 0, 1, nullptr, &view, 0.0f, 0.2f, 1, 0);
        touch(0, 0.5f, 0.2f);
        post("camera:aspect");
        s->step(0.0f, 0.1f);
        s->onLayout(Vec2f(), Vec2f());
        restart();
    }
}

}  // namespace
