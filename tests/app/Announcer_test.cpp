// The announcer and its logic twin on a real logic engine, without GL:
// Show with and without a duration, ShowPermanent, Hide, "game:gameover",
// banners leaving in the order their times run out, and a target that is
// missing.
#include "Announcer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AnnouncerLogic.h"
#include "HudTestSupport.h"
#include "Logic/LogicEngine.h"
#include "Logic/MessageBoard.h"
#include "TestSupport.h"
#include "graphics/GraphicsEngine.h"
#include "graphics/RenderInfo.h"

namespace {

struct Stage {
    Stage() {
        // The announcer is initialized before the logic is deserialized, because the logic looks
        // up its target 'banner' among the graphics; with no such graphics deserialization returns
        // 1, as LogicWithoutItsAnnouncerFails shows.
        hudtest::ElementReader a("<Announcer name='banner' texture='x.png' charsPerSide='8 8' verticalOffset='0.6'/>",
                                 "Announcer");
        announcer.initialize(nullptr, nullptr, &graphics, a.visitor, false);
        RenderInfo info;
        info.setScreen(800, 600, 1);
        // One render at 800 by 600 gives the announcer its aspect (600/800 = 0.75 on y), so
        // banners announced later get a viewport; before any render the viewport stays zero.
        announcer.renderCallback(0, info);
        hudtest::ElementReader l("<AnnouncerLogic name='Announce' target='banner'/>", "AnnouncerLogic");
        result = logic.deSerialize(nullptr, &graphics, &engine, l.visitor, false);
    }
    // Posts a message of the given name, with a string value only when text is not null, then runs
    // one logic update of zero time so the logic handles it at once.
    void show(const char* message, const char* text) {
        MessageValue& v = engine.getMessageBoard()->post(String(message));
        if (text) v.setString(String(text));
        engine.update(true, 0.0f);
    }
    // Copies the banners' texts in list order, so tests can compare both which banners remain and
    // their order.
    std::vector<std::string> texts() {
        std::vector<std::string> out;
        for (auto& b : announcer.banners) out.push_back(b->text.c_str());
        return out;
    }
    // Seconds of frames of 0.05 s.
    void run(float seconds) {
        // The 1e-4 tolerance keeps accumulated float error from adding an extra frame: run(0.1f)
        // takes exactly two frames, run(1.65f) thirty-three.
        for (float t = 0.0f; t < seconds - 1e-4f; t += 0.05f) announcer.animate(0.05f);
    }

    GraphicsEngine graphics{nullptr, nullptr, ""};
    LogicEngine engine{nullptr, "KoruvantWorld"};
    Announcer announcer;
    AnnouncerLogic logic;
    int result = -1;
};

typedef std::vector<std::string> Texts;

TEST(Announcer, ReadsItsElement) {
    Stage s;
    EXPECT_EQ(s.result, 0);
    EXPECT_EQ(s.announcer.getName(), "banner");
    EXPECT_EQ(s.announcer.verticalOffset, 0.6f);
    EXPECT_EQ(s.announcer.position.z, 100.0f);
    EXPECT_TRUE(s.announcer.getInfo()->overlay);
    EXPECT_EQ(s.graphics.findGraphics(String("banner")), &s.announcer);
    EXPECT_FLOAT_EQ(s.announcer.aspect.y, 0.75f);
}

TEST(Announcer, ShowParsesTheDuration) {
    struct Case {
        const char* value;
        const char* text;
        float duration;
        bool shown;
    };
    const Case cases[] = {
        {"Level 1", "Level 1", 2.0f, true},
        {"Level 1$5", "Level 1", 5.0f, true},
        {"Go$0.5$extra", "Go", 0.5f, true},
        {"Go$soon", "Go", 0.0f, true},
        {"", "", 0.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        String text;
        // Starts at -7 so a case can show whether parseShow wrote the duration at all.
        float duration = -7.0f;
        // A value with no '$' gets 2.0 s, a duration that does not parse gives 0, fields after the
        // second are ignored, and an empty value returns false.
        EXPECT_EQ(AnnouncerLogic::parseShow(String(c.value), text, duration), c.shown);
        if (!c.shown) continue;
        EXPECT_EQ(text, c.text);
        EXPECT_FLOAT_EQ(duration, c.duration);
    }
}

TEST(Announcer, BannersComeAndGo) {
    Stage s;
    // Up to 10 characters: 2.0 s; longer: 1.5 s plus 0.05 s per character.
    s.show("Announce:Show", "Level 1");
    s.show("Announce:Show", "A much longer banner");  // 20 characters: 2.5 s
    s.show("Announce:Show", "Short$0.5");             // lengthened to 1.75 s
    s.show("Announce:Show", "Gone$x");                // 0 s: gone at the first step
    s.show("Announce:Show", nullptr);                 // nothing to show
    EXPECT_EQ(s.texts(), (Texts{"Level 1", "A much longer banner", "Short", "Gone"}));
    // Elapsed times against expiries: at 0.05 s "Gone" (0 s) has left; at 1.70 s all three remain;
    // at 1.80 s "Short" (1.75 s) is gone; at 2.05 s "Level 1" (2.0 s); at 2.55 s the long banner
    // (2.5 s).
    s.run(0.05f);
    EXPECT_EQ(s.texts(), (Texts{"Level 1", "A much longer banner", "Short"}));
    s.run(1.65f);
    EXPECT_EQ(s.texts(), (Texts{"Level 1", "A much longer banner", "Short"}));
    s.run(0.1f);
    EXPECT_EQ(s.texts(), (Texts{"Level 1", "A much longer banner"}));
    s.run(0.25f);
    EXPECT_EQ(s.texts(), (Texts{"A much longer banner"}));
    s.run(0.5f);
    EXPECT_EQ(s.texts(), Texts());
}

TEST(Announcer, PermanentBannersStayUntilHiddenOrGameOver) {
    Stage s;
    // A Hide with nothing shown must leave the announcer usable for the shows that follow.
    s.show("Announce:Hide", nullptr);  // nothing to hide
    // ShowPermanent keeps its text whole, '$' included, since no duration is read from it.
    s.show("Announce:ShowPermanent", "Cost $5");
    s.show("Announce:Show", "Hello");
    // Ten seconds outlast the timed "Hello", so only the permanent banner remains.
    s.run(10.0f);
    EXPECT_EQ(s.texts(), Texts{"Cost $5"});
    s.show("Announce:Hide", nullptr);
    EXPECT_EQ(s.texts(), Texts());
    s.show("Announce:ShowPermanent", "Forever");
    s.show("Announce:Show", "Hi");
    // game:gameover clears the permanent banner and the timed one alike.
    s.show("game:gameover", nullptr);
    EXPECT_EQ(s.texts(), Texts());
    // Messages of other names are not the logic's.
    s.show("Other:Show", "Hi");
    EXPECT_EQ(s.texts(), Texts());
}

// A banner is typed centred on the screen: a line too long for the screen
// at the banners' size shrinks until it spans no more than the screen's
// width less a margin; a short one keeps its size.
TEST(Announcer, LongBannersShrinkToTheScreen) {
    const struct {
        const char* name;
        const char* text;
        bool keepsSize;
    } cases[] = {
        {"a level's name", "Level 1", true},
        {"the invincible message", "Invincible - frame drops do not count", true},
        {"a line twice the screen", "Vulnerable - frame drops count - Vulnerable - frame drops count - again", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Stage s;
        // Each case builds a fresh Stage, so the single banner checked is the only one on screen.
        s.announcer.announce(String(c.text), 2.0f);
        ASSERT_EQ(s.announcer.banners.size(), 1u);
        const DashText& banner = *s.announcer.banners[0];
        ASSERT_FALSE(banner.glyphVertices.empty());
        Vec2f span = hudtest::glyphSpan(banner);
        float left = span.x, right = span.y;
        // The glyphs must lie within the screen's -1 to 1 range and be centred, so left is the
        // negation of right.
        EXPECT_GE(left, -1.0f);
        EXPECT_LE(right, 1.0f);
        EXPECT_NEAR(left, -right, 1e-4f);
        if (c.keepsSize)
            EXPECT_FLOAT_EQ(banner.charWidth, 0.045f);
        else
            EXPECT_NEAR(right - left, DashText::kScreenLineWidth, 1e-3f);
    }
}

TEST(Announcer, BannersBeforeTheFirstFrameHaveNoAspect) {
    GraphicsEngine graphics(nullptr, nullptr, "");
    Announcer a;
    hudtest::ElementReader r("<Announcer name='b' charsPerSide='8 8'/>", "Announcer");
    a.initialize(nullptr, nullptr, &graphics, r.visitor, false);
    a.announce(String("Early"), 2.0f);
    ASSERT_EQ(a.banners.size(), 1u);
    // No render has run, so the announcer has no screen size to give the banner.
    EXPECT_EQ(a.banners[0]->viewport.x, 0.0f);
    EXPECT_EQ(a.banners[0]->viewport.y, 0.0f);
}

TEST(Announcer, LogicWithoutItsAnnouncerFails) {
    GraphicsEngine graphics(nullptr, nullptr, "");
    LogicEngine engine(nullptr, "KoruvantWorld");
    AnnouncerLogic logic;
    hudtest::ElementReader l("<AnnouncerLogic name='Announce' target='nobody'/>", "AnnouncerLogic");
    // Captures what the logic writes to stderr so the missing target's message can be checked.
    kvtest::StderrCapture capture;
    EXPECT_EQ(logic.deSerialize(nullptr, &graphics, &engine, l.visitor, false), 1);
    EXPECT_NE(capture.text().find("Unable to find announcer graphics nobody"), std::string::npos);
    // A failed lookup leaves tokens empty.
    EXPECT_TRUE(logic.tokens.empty());
}

}  // namespace
