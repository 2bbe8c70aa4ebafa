// The feature box without GL: its element, the rows the capabilities allow,
// the feature and built-in counters, the icon cross-fades by the box clock,
// titles following the aspect factors, message lines and text quads.
#include "DashboardInfoBox.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "HudTestSupport.h"
#include "TestSupport.h"
#include "core/Easing.h"
#include "core/QuickXmlTree.h"
#include "gl/GLCapabilities.h"
#include "graphics/RenderInfo.h"

namespace {

// Four rows come from Feature children, after the VAO row that the loader adds first. Warp names
// no capability the probe knows, and Other is an unsupported child, so both leave log lines the
// tests look for. The glyph metrics used below are charsPerSide 8 by 7 and charWidth 0.02.
const char* const kBox =
    "<DashboardInfoBox name='DashInfoBox' texture='t.png' charsPerSide='8 7' charWidth='0.02' "
    "charSpacingFactor='-0.1' textureDimension='512'>"
    "<Feature name='InstancedRendering' title='Instancing'/><Feature name='Tessellation' title='Tessellation'/>"
    "<Feature name='MultipleRenderTargets' title='MRT'/><Feature name='Warp' title='Warp drive'/>"
    "<Other/></DashboardInfoBox>";

// Only the four flags the rows read are set; every other field keeps its default.
GLCapabilities caps(bool vao, bool instancing, bool tessellation, bool mrt) {
    GLCapabilities c;
    c.vertexArrayObjects = vao;
    c.instancing = instancing;
    c.tessellation = tessellation;
    c.multipleRenderTargets = mrt;
    return c;
}

// The box as initialize builds it, with the given capabilities in place of
// a context's.
void load(DashboardInfoBox& box, const GLCapabilities& c, std::string* log = nullptr) {
    // The order matters: addVaoRow puts the VAO row at index 0, deSerialize appends the document's
    // rows after it, and probeFeatures runs last, once every row exists, to set each row's state
    // from c.
    kvtest::StderrCapture capture;
    hudtest::ElementReader r(kBox, "DashboardInfoBox");
    ASSERT_TRUE(r.entered);
    box.addVaoRow(c);
    EXPECT_EQ(box.deSerialize(r.visitor, false), 0);
    box.probeFeatures(c);
    // The capture lives only in this function, so its text has to be copied out here.
    if (log) *log = capture.text();
}

TEST(DashboardInfoBox, RowsFollowTheCapabilities) {
    struct Case {
        const char* name;
        GLCapabilities caps;
        // One state per row, in the order VAO, Instancing, Tessellation, MRT, Warp.
        int states[5];
        // The VAO row is given one use when its capability is present, and none otherwise.
        int vaoUses;
    };
    using B = DashboardInfoBox;
    // A present capability leaves a row Ready and an absent one NotAvailable. Only VAO starts
    // Active, because it starts with one use. Warp is NotAvailable in every case.
    const Case cases[] = {
        {"everything", caps(true, true, true, true), {B::Active, B::Ready, B::Ready, B::Ready, B::NotAvailable}, 1},
        {"a legacy context",
         caps(false, false, false, false),
         {B::NotAvailable, B::NotAvailable, B::NotAvailable, B::NotAvailable, B::NotAvailable},
         0},
        {"no tessellation",
         caps(true, true, false, true),
         {B::Active, B::Ready, B::NotAvailable, B::Ready, B::NotAvailable},
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DashboardInfoBox box;
        std::string log;
        load(box, c.caps, &log);
        // The unsupported child and the unknown row are logged whatever the capabilities are.
        EXPECT_NE(log.find("deSerialize do not support Other"), std::string::npos);
        EXPECT_NE(log.find("Didn't initialize feature called: Warp"), std::string::npos);
        ASSERT_EQ(box.features.size(), 5u);
        EXPECT_EQ(box.features[0]->name, "VAO");
        EXPECT_EQ(box.features[0]->title, "Vertex Array Object");
        EXPECT_EQ(box.features[0]->useCount, c.vaoUses);
        EXPECT_EQ(box.features[1]->title, "Instancing");
        for (int i = 0; i < 5; ++i) EXPECT_EQ(box.features[size_t(i)]->state, c.states[i]) << i;
    }
    DashboardInfoBox box;
    load(box, caps(true, true, true, true));
    EXPECT_EQ(box.name, "DashInfoBox");
    EXPECT_EQ(box.charWidth, 0.02f);
    EXPECT_EQ(box.charsPerSide.x, 8.0f);
    EXPECT_EQ(box.getInfo()->type, 2);
    EXPECT_EQ(box.getPosition()->x, 0.0f);
    // The box starts hidden, and setOpacity(0.5) on its own is enough to make it visible.
    EXPECT_FALSE(box.isVisible());
    box.setOpacity(0.5f);
    EXPECT_TRUE(box.isVisible());
}

// The attributes read in come back out unchanged, and are read here through a second tree.
TEST(DashboardInfoBox, SerializeWritesTheAttributes) {
    DashboardInfoBox box;
    load(box, caps(true, true, true, true));
    QuickXmlTree tree(nullptr, String("root"));
    box.serialize(tree.builder);
    ASSERT_TRUE(tree.visitor.enter("DashboardInfoBox"));
    String name, texture;
    Vec2f chars;
    float width = 0, spacing = 0;
    int dimension = 0;
    tree.visitor.attr("name", &name).attr("texture", &texture).attr("charsPerSide", &chars);
    tree.visitor.attr("charWidth", &width).attr("charSpacingFactor", &spacing).attr("textureDimension", &dimension);
    EXPECT_EQ(name, "DashInfoBox");
    EXPECT_EQ(texture, "t.png");
    EXPECT_EQ(chars.y, 7.0f);
    EXPECT_EQ(width, 0.02f);
    EXPECT_EQ(spacing, -0.1f);
    EXPECT_EQ(dimension, 512);
    // Rows are not written back, so the element has no Feature child.
    EXPECT_FALSE(tree.visitor.enter("Feature"));
}

TEST(DashboardInfoBox, UseCountsMoveRowsBetweenReadyAndActive) {
    DashboardInfoBox box;
    // VAO is left out of the capabilities so that its row is NotAvailable for the checks at the
    // end.
    load(box, caps(false, true, true, true));
    DashboardInfoBox::Feature& inst = *box.features[1];
    String name("InstancedRendering");
    struct Step {
        const char* what;
        bool activate;
        int count, state, previous;
        bool fades;  // changeTime moves to the clock
    };
    using B = DashboardInfoBox;
    // A row is Active exactly while its use count is above zero, so a count driven below zero
    // needs more than one activation to come back: -1 to 0 stays Ready, and 0 to 1 goes Active.
    // previousState is the state before each call, and changeTime moves only when the state
    // changes.
    const Step steps[] = {
        {"first user", true, 1, B::Active, B::Ready, true},
        {"second user keeps it active", true, 2, B::Active, B::Active, false},
        {"one left", false, 1, B::Active, B::Active, false},
        {"none left", false, 0, B::Ready, B::Active, true},
        {"below zero stays ready", false, -1, B::Ready, B::Ready, false},
        {"back to zero is not active", true, 0, B::Ready, B::Ready, false},
        {"a further one is", true, 1, B::Active, B::Ready, true},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        // Advancing the clock on every step lets a moved changeTime be told apart from one that
        // did not move.
        box.clock += 1.0f;
        float before = inst.changeTime;
        if (s.activate)
            box.activateFeature(name);
        else
            box.deactivateFeature(name);
        EXPECT_EQ(inst.useCount, s.count);
        EXPECT_EQ(inst.state, s.state);
        EXPECT_EQ(inst.previousState, s.previous);
        EXPECT_EQ(inst.changeTime, s.fades ? box.clock : before);
    }
    // Unknown names and unavailable rows are left alone.
    box.activateFeature(String("Instanced"));
    box.activateFeature(String("VAO"));
    // An unavailable row gains no use, so its count stays at zero.
    EXPECT_EQ(box.features[0]->useCount, 0);
    EXPECT_EQ(box.features[0]->state, B::NotAvailable);
    box.activateFeature(String("Warp"));
    EXPECT_EQ(box.features[4]->state, B::NotAvailable);
}

// One activation updates every row with the given name, not just the first one found.
TEST(DashboardInfoBox, RowsOfTheSameNameBothFollow) {
    DashboardInfoBox box;
    hudtest::ElementReader r(
        "<DashboardInfoBox><Feature name='Tessellation' title='a'/><Feature name='Tessellation' title='b'/>"
        "</DashboardInfoBox>",
        "DashboardInfoBox");
    box.deSerialize(r.visitor, false);
    box.probeFeatures(caps(true, true, true, true));
    box.activateFeature(String("Tessellation"));
    EXPECT_EQ(box.features[0]->state, DashboardInfoBox::Active);
    EXPECT_EQ(box.features[1]->state, DashboardInfoBox::Active);
}

// The three built-in counters, indexed 0 to 2, live in builtinUses apart from the rows' use
// counts, and a counter is in use only while it is above zero.
TEST(DashboardInfoBox, BuiltinCountersAreSeparateAndBounded) {
    DashboardInfoBox box;
    load(box, caps(true, true, true, true));
    // Removing from zero takes the counter to -1, so the first add only brings it back to 0, and
    // the second makes it 1.
    box.removeFeatureUse(0);
    EXPECT_FALSE(box.isFeatureInUse(0));
    box.addFeatureUse(0);
    EXPECT_FALSE(box.isFeatureInUse(0));
    box.addFeatureUse(0);
    EXPECT_TRUE(box.isFeatureInUse(0));
    box.addFeatureUse(2);
    EXPECT_TRUE(box.isFeatureInUse(2));
    EXPECT_FALSE(box.isFeatureInUse(1));
    // None of the built-in adds reached a row's use count.
    for (const RefPtr<DashboardInfoBox::Feature>& f : box.features) EXPECT_LE(f->useCount, 1);
    kvtest::StderrCapture capture;
    // Indices out of range on either side are logged with the box's name and change no counter, as
    // the three checks below show.
    box.addFeatureUse(3);
    box.removeFeatureUse(-1);
    EXPECT_FALSE(box.isFeatureInUse(3));
    EXPECT_FALSE(box.isFeatureInUse(-1));
    EXPECT_NE(capture.text().find("DashboardInfoBox[DashInfoBox]: no built-in feature 3"), std::string::npos);
    EXPECT_EQ(box.builtinUses[0], 1);
    EXPECT_EQ(box.builtinUses[1], 0);
    EXPECT_EQ(box.builtinUses[2], 1);
}

TEST(DashboardInfoBox, IconsCrossFadeByTheBoxClock) {
    DashboardInfoBox box;
    load(box, caps(false, true, true, true));
    box.setOpacity(0.8f);
    DashboardInfoBox::Feature& inst = *box.features[1];
    // The clock is set before activating so that changeTime becomes 10.
    box.clock = 10.0f;
    box.activateFeature(String("InstancedRendering"));
    struct Case {
        float after;
        const char* sprite;
        float alpha;
    };
    // Measured from changeTime 10, the old sprite fades out over the first 0.375 s and the new one
    // fades in from 0.375 s to 0.75 s, both scaled by the opacity 0.8. At 0.2 s the alpha is 0.8
    // times one minus the smoothstep, and at 2 s the fade is over and the new sprite shows at 0.8.
    const Case cases[] = {
        {0.0f, "featReady", 0.8f},
        {0.2f, "featReady", 0.8f * (1 - smoothStep(0, 0.375f, 0.2f))},
        {0.4f, "featActive", 0.8f * smoothStep(0.375f, 0.75f, 0.4f)},
        {0.5f, "featActive", 0.8f * smoothStep(0.375f, 0.75f, 0.5f)},
        {2.0f, "featActive", 0.8f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.after);
        box.clock = 10.0f + c.after;
        DashboardInfoBox::IconDraw d = box.iconFor(inst);
        EXPECT_EQ(*d.sprite, c.sprite);
        EXPECT_NEAR(d.alpha, c.alpha, 1e-6f);
    }
    // Back to ready: "featActive" fades out, then "featReady" in.
    box.deactivateFeature(String("InstancedRendering"));
    // At 0.1 s the fade is still in its fade-out half, so the old Active sprite shows.
    box.clock += 0.1f;
    EXPECT_EQ(*box.iconFor(inst).sprite, "featActive");
    box.clock += 1.0f;
    EXPECT_EQ(*box.iconFor(inst).sprite, "featReady");
    // At start every icon shows its state without a fade.
    DashboardInfoBox fresh;
    load(fresh, caps(true, true, false, true));
    fresh.setOpacity(1.0f);
    EXPECT_EQ(*fresh.iconFor(*fresh.features[0]).sprite, "featActive");
    EXPECT_EQ(fresh.iconFor(*fresh.features[0]).alpha, 1.0f);
    EXPECT_EQ(*fresh.iconFor(*fresh.features[1]).sprite, "featReady");
    EXPECT_EQ(*fresh.iconFor(*fresh.features[2]).sprite, "featNA");
}

TEST(DashboardInfoBox, TitlesFollowTheAspectFactorsFromTheFirstPass) {
    DashboardInfoBox box;
    hudtest::ElementReader r(kBox, "DashboardInfoBox");
    kvtest::StderrCapture capture;
    // Built through initialize with no system, logic or graphics pointers; title quads are made
    // later, by render passes.
    ASSERT_EQ(box.initialize(nullptr, nullptr, nullptr, r.visitor, false), 0);
    ASSERT_EQ(box.features.size(), 5u);
    // Without a context the box still has finite metrics before any pass.
    EXPECT_EQ(box.aspect.x, 1.0f);
    EXPECT_EQ(box.aspect.y, 1.0f);
    for (const RefPtr<DashboardInfoBox::Feature>& f : box.features) EXPECT_FALSE(f->text);
    RenderInfo info;  // aspect factors (1, 1), the same as the box's
    // Pass 1 builds no titles; only pass 0 does.
    box.renderCallback(1, info);
    EXPECT_FALSE(box.features[0]->text);
    box.renderCallback(0, info);
    ASSERT_TRUE(box.features[0]->text);
    RefPtr<DashText> first = box.features[0]->text;
    EXPECT_EQ(first->text, "Vertex Array Object");
    EXPECT_NEAR(first->charWidth, 0.02f, 1e-7f);
    // A second pass 0 with unchanged aspect factors reuses the same title object.
    box.renderCallback(0, info);
    EXPECT_EQ(box.features[0]->text, first);
    // A 1024 by 768 screen changes the aspect factors, so the next pass 0 rebuilds the titles.
    info.setScreen(1024, 768, 1);
    box.renderCallback(0, info);
    EXPECT_NE(box.features[0]->text, first);
    // The expected height is 0.02 / (0.75 · 7/8) ≈ 0.0305, where 0.75 is 768 over 1024 and 7/8 is
    // charsPerSide's y over x.
    EXPECT_NEAR(box.features[0]->text->height(), 0.02f / (0.75f * 7 / 8.0f), 1e-6f);
    // animate advances the clock and the titles' typewriters.
    box.animate(0.25f);
    box.animate(0.5f);
    // The steps 0.25 + 0.5 = 0.75 reach both the clock and each title's elapsed time.
    EXPECT_EQ(box.clock, 0.75f);
    EXPECT_EQ(box.features[0]->text->elapsed, 0.75f);
}

TEST(DashboardInfoBox, MessagesAndTextQuads) {
    DashboardInfoBox box;
    load(box, caps(true, true, true, true));
    box.aspect = Vec2f(1.0f, 0.75f);
    // A newline splits one message into two lines.
    box.showMessage(String("FIRST\nSECOND"));
    ASSERT_EQ(box.messageLines.size(), 2u);
    box.showMessage(String("THIRD"));
    // Lines accumulate across calls, and the empty message adds none, which makes three lines in
    // all.
    box.showMessage(String(""));
    ASSERT_EQ(box.messageLines.size(), 3u);
    const RefPtr<DashText>& second = box.messageLines[1]->text;
    EXPECT_EQ(second->text, "SECOND");
    // With the aspect set by hand, charHeight must still come out finite and positive.
    EXPECT_TRUE(std::isfinite(second->charHeight) && second->charHeight > 0);
    // Centred at the origin.
    EXPECT_NEAR(second->position.x, -second->width() / 2, 1e-6f);
    EXPECT_EQ(second->showDuration, FLT_MAX);

    RefPtr<IInfoTextQuad> quad = box.makeTextQuad(String("Albedo"));
    DashText* text = static_cast<DashText*>(quad.get());
    // Text quads use a character width of 0.04, twice the box's charWidth, and have no glyphs
    // until they are aligned.
    EXPECT_NEAR(text->charWidth, 0.04f, 1e-7f);
    EXPECT_TRUE(text->glyphVertices.empty());
    quad->align(2);
    // After align(2), x is minus six widths of 0.04 for the six letters of Albedo, and the 24
    // vertices make four per letter.
    EXPECT_NEAR(text->position.x, -6 * 0.04f, 1e-6f);
    EXPECT_EQ(text->glyphVertices.size(), 24u);
}

TEST(DashboardInfoBox, LayoutStepsRowsDownByGlyphHeights) {
    DashboardInfoBox box;
    load(box, caps(true, true, true, true));
    // With charWidth 0.02 and a y of 1.5 in the third vector, each row steps down by 4 · 0.02 ·
    // 1.5 = 0.12 and does not move sideways.
    box.setLayout(Vec2f(0.1f, 0.2f), Vec2f(0.3f, 0.4f), Vec2f(1.0f, 1.5f));
    EXPECT_EQ(box.offset.x, 0.1f);
    EXPECT_EQ(box.position.y, 0.4f);
    EXPECT_EQ(box.lineStep.x, 0.0f);
    EXPECT_NEAR(box.lineStep.y, -4 * 0.02f * 1.5f, 1e-7f);
}

}  // namespace
