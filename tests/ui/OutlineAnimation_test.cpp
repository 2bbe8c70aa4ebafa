// OutlineAnimation on a real logic engine over a QuadGraphics (no GL) with
// a notched sprite-only border and a sparkle quad, their floats bound for
// variable accessors: the segments' order along the border and their time
// shares, "fxValue" and sparkle writes through a run, show, sparkle and
// hide interleaved, and the load failures.
#include "ui/OutlineAnimation.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "UiWorld.h"

namespace {

typedef std::vector<std::string> Lines;

// The pieces along a left-notched border, in outline order.
const char* const kOutline[] = {"f_outlet5_inv-top",
                                "f_outlet1_inv-br",
                                "f_outlet3_left",
                                "f_tl",
                                "f_top",
                                "f_tr",
                                "f_right",
                                "f_br",
                                "f_bottom",
                                "f_bl",
                                "f_outlet4_left",
                                "f_outlet2_inv-tr",
                                "f_outlet6_inv-bottom"};
constexpr size_t kPieces = sizeof(kOutline) / sizeof(kOutline[0]);

class OutlineAnimationTest : public kvtest::UiWorld {
protected:
    void SetUp() override {
        UiWorld::SetUp();
        outlines = addQuads(
            "<QuadGraphics name='outlines'><Quad name='panel'/><Quad name='anchor'/>"
            "<Quad name='f_extra' fxValue='0'/>"
            "<Border name='f' target='panel' prefix='p_' outlet='left:anchor:n_:0'/>"
            "<Quad name='spark' offsetX='0' offsetY='0' opacity='0'/></QuadGraphics>",
            true);
    }
    OutlineAnimation* make(const std::string& attributes) {
        return load<OutlineAnimation>(
            "<OutlineAnimation name='o' segmentPrefix='outlines:f_' sparkle='outlines:spark' " + attributes + "/>",
            "OutlineAnimation");
    }
    // Every piece gets a 10 x 10 rectangle at (10 i, 5).
    void placeAll() {
        for (size_t i = 0; i < kPieces; ++i) place(outlines, kOutline[i], 10.0f * float(i), 5.0f, 10.0f, 10.0f);
    }
    float fx(const char* piece) { return quad(outlines, piece).fxValue; }
    std::vector<float> fxAll() {
        std::vector<float> out;
        for (const char* p : kOutline) out.push_back(fx(p));
        return out;
    }
    QuadGraphics::Quad& spark() { return quad(outlines, "spark"); }
    void update(float dt) { logic->update(true, dt); }
    QuadGraphics* outlines = nullptr;
};

TEST_F(OutlineAnimationTest, SegmentsInBorderOrderWithTimeShares) {
    const float kCornerOffset = float(2.0 / M_PI);
    OutlineAnimation* o = make("duration='2.6' lineOffset='" + std::to_string(kCornerOffset) + "' rxShow='show'");
    ASSERT_EQ(o->segments.size(), kPieces);
    for (size_t i = 0; i < kPieces; ++i) {
        SCOPED_TRACE(kOutline[i]);
        const OutlineAnimation::Segment& s = o->segments[i];
        EXPECT_EQ(std::string(s.layout->name.c_str()), kOutline[i]);
        EXPECT_EQ(s.layout->outlineIndex, int(i));
        std::string n = kOutline[i];
        EXPECT_EQ(s.inverted, n.find("inv-") != std::string::npos);
        int kind = n.find("left") != std::string::npos || n.find("right") != std::string::npos   ? 0
                   : n.find("top") != std::string::npos || n.find("bottom") != std::string::npos ? 1
                                                                                                 : 2;
        EXPECT_EQ(s.kind, kind);
        EXPECT_EQ(fx(kOutline[i]), 1.0f);  // written at load
    }
    EXPECT_EQ(fx("f_extra"), 0.0f);
    placeAll();
    post("show");
    for (const OutlineAnimation::Segment& s : o->segments) EXPECT_NEAR(s.timeShare, 0.2f, 1e-5);
    // A wider top takes a larger share.
    place(outlines, "f_top", 40.0f, 5.0f, 30.0f, 10.0f);
    post("show");
    EXPECT_NEAR(o->segments[4].timeShare, 2.6f * 30.0f / 150.0f, 1e-5);
    EXPECT_NEAR(o->segments[0].timeShare, 2.6f * 10.0f / 150.0f, 1e-5);
}

// Without laid-out rectangles the lengths add up to 0: the pieces share
// the run equally.
TEST_F(OutlineAnimationTest, ZeroLengthsShareEqually) {
    OutlineAnimation* o = make("duration='1.3' rxShow='show'");
    post("show");
    for (const OutlineAnimation::Segment& s : o->segments) EXPECT_NEAR(s.timeShare, 0.1f, 1e-6);
    for (int i = 0; i < 40; ++i) update(0.05f);
    EXPECT_EQ(fxAll(), std::vector<float>(kPieces, 0.0f));
    EXPECT_EQ(spark().opacity, 0.0f);
}

// A run: each piece's fxValue falls from 1 to 0 in turn while the sparkle
// follows the pen along its path (backwards along each piece with "ccw").
TEST_F(OutlineAnimationTest, ShowRunWritesFxValueAndSparkle) {
    for (const char* direction : {"cw", "ccw"}) {
        SCOPED_TRACE(direction);
        const bool ccw = std::string(direction) == "ccw";
        const float lineOffset = float(2.0 / M_PI);
        make("duration='1.3' lineOffset='" + std::to_string(lineOffset) + "' rxShow='show' direction='" + direction +
             "'");
        placeAll();
        post("show");
        EXPECT_EQ(spark().opacity, 1.0f);
        update(0.0f);
        update(0.05f);
        // Halfway along the first piece, an inverted top: the line lies at
        // lineOffset across it. Corners count as long as edges.
        EXPECT_NEAR(fx(kOutline[0]), 0.5f, 1e-4);
        EXPECT_EQ(fx(kOutline[1]), 1.0f);
        EXPECT_NEAR(spark().offset.x, 5.0f, 1e-4);
        EXPECT_NEAR(spark().offset.y, 5.0f + lineOffset * 10.0f, 1e-4);
        update(0.03f);
        EXPECT_NEAR(spark().offset.x, ccw ? 2.0f : 8.0f, 1e-3);
        for (int i = 0; i < 60; ++i) update(0.05f);
        EXPECT_EQ(fxAll(), std::vector<float>(kPieces, 0.0f));
        EXPECT_EQ(spark().opacity, 0.0f);
        fresh();
        for (const char* p : kOutline) quad(outlines, p).fxValue = 0.0f;
    }
}

TEST_F(OutlineAnimationTest, ShowSparkleAndHideInterleaved) {
    OutlineAnimation* o = make("duration='1.3' rxShow='show' rxHide='hide' rxSparkle='sparkle'");
    placeAll();
    // A sparkle before any show: shares of 0, the run steps through and
    // leaves the sparkle lit at the end point.
    post("sparkle");
    EXPECT_EQ(spark().opacity, 1.0f);
    for (int i = 0; i < 40; ++i) update(0.05f);
    EXPECT_FALSE(o->sparkleTimer->isRegistered());
    EXPECT_EQ(spark().opacity, 1.0f);
    EXPECT_EQ(fxAll(), std::vector<float>(kPieces, 1.0f));

    // A sparkle during a show is ignored; a hide sets every piece to 1 and
    // the run goes on from its piece.
    post("show");
    for (int i = 0; i < 8; ++i) update(0.05f);
    EXPECT_EQ(fx(kOutline[0]), 0.0f);
    post("sparkle");
    EXPECT_FALSE(o->sparkleTimer->isRegistered());
    post("hide");
    EXPECT_EQ(fxAll(), std::vector<float>(kPieces, 1.0f));
    update(0.05f);
    EXPECT_TRUE(o->showTimer->isRegistered());
    EXPECT_EQ(fx(kOutline[0]), 1.0f);
    // A show during a show starts over; a show cuts a sparkle.
    post("show");
    EXPECT_EQ(o->current, 0);
    for (int i = 0; i < 60; ++i) update(0.05f);
    post("sparkle");
    update(0.0f);
    EXPECT_TRUE(o->sparkleTimer->isRegistered());
    post("show");
    EXPECT_FALSE(o->sparkleTimer->isRegistered());
    EXPECT_TRUE(o->showTimer->isRegistered());
}

TEST_F(OutlineAnimationTest, WithoutSegmentsOrSparkle) {
    OutlineAnimation* o = load<OutlineAnimation>(
        "<OutlineAnimation segmentPrefix='outlines:none_' sparkle='outlines:spark' rxShow='show' rxSparkle='s'/>",
        "OutlineAnimation");
    EXPECT_TRUE(o->segments.empty());
    spark().opacity = 0.5f;
    post("show");
    EXPECT_EQ(spark().opacity, 0.0f);
    post("s");
    EXPECT_EQ(spark().opacity, 1.0f);
    // Without a sparkle the pieces are still traced.
    load<OutlineAnimation>("<OutlineAnimation segmentPrefix='outlines:f_' rxShow='go'/>", "OutlineAnimation");
    post("go");
    for (int i = 0; i < 40; ++i) update(0.05f);
    EXPECT_EQ(fxAll(), std::vector<float>(kPieces, 0.0f));
}

TEST_F(OutlineAnimationTest, LoadFailures) {
    const struct {
        const char* name;
        const char* attributes;
        const char* line;
    } cases[] = {
        {"no colon", "segmentPrefix='outlines'",
         "OutlineAnimation[o] segmentPrefix attribute must be in the form \"quadName:prefix\""},
        {"three parts", "segmentPrefix='a:b:c'",
         "OutlineAnimation[o] segmentPrefix attribute must be in the form \"quadName:prefix\""},
        {"no graphics", "segmentPrefix='nothing:f_'", "OutlineAnimation[o] cannot find quad \"nothing\""},
        {"a sparkle without ':'", "segmentPrefix='outlines:f_' sparkle='spark'",
         "OutlineAnimation[o] sparkle \"spark\" must be in the form \"graphicsName:quadName\""},
        {"a sparkle quad without bindings", "segmentPrefix='outlines:f_' sparkle='outlines:panel'",
         "OutlineAnimation[o] failed to get accessors for outlines:panel"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string xml = std::string("<OutlineAnimation name='o' ") + c.attributes + "/>";
        std::replace(xml.begin(), xml.end(), '\'', '"');
        QuickXmlTreeVisitor v(reinterpret_cast<const uint8_t*>(xml.data()), xml.size(), nullptr, nullptr);
        ASSERT_TRUE(v.enter("OutlineAnimation"));
        OutlineAnimation o;
        kvtest::StderrCapture log;
        EXPECT_EQ(static_cast<LogicBase&>(o).deSerialize(nullptr, nullptr, &engine, nullptr, logic, v, false), -1);
        EXPECT_EQ(messages(log.text()), Lines{c.line});
    }
}

}  // namespace
