// The playback bar without GL: its element and layout, touch sequences and
// the actions they fire with their levels, toggles and faces, skip targets,
// the bubble over time and the bar's clock.
#include "DashPlayer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "HudTestSupport.h"
#include "TestSupport.h"
#include "graphics/RenderInfo.h"

namespace {

// The five buttons cover each trigger mode the tests use: onUp, a toggle with altQuad, altAction
// and altMsg, onDownUp, and onFadeOut. The trailing Other child is not a Button, and
// ElementAndLayout expects it to be skipped by counting exactly five buttons.
const char* const kPlayer =
    "<Player name='bar' ninePatch='barFrame' infoNinePatch='bubble' verticalOffset='0.05' width='1.0' "
    "opacityFactor='0.8'>"
    "<Button name='prev' mode='onUp' quad='btPrev' action='previous'/>"
    "<Button name='pause' mode='onUp' quad='btPause' action='pause' msg='Paused' altQuad='btPlay' "
    "altAction='play' altMsg='Playing'/>"
    "<Button name='fast' mode='onDownUp' quad='btFast' action='playbackFast' msg='Fast' "
    "altAction='playbackNormal'/>"
    "<Button name='next' mode='onUp' quad='btNext' action='next'/>"
    "<Button name='reload' mode='onFadeOut' quad='btReload' action='reload' msg='Reload'/>"
    "<Other name='ignored'/></Player>";

// The indices follow the Button order in kPlayer, so touch() can index player->buttons directly.
// kOutside equals the button count and stands for a point off every button.
enum { kPrev, kPauseButton, kFast, kNextButton, kReload, kOutside };

class PlayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The 1024 x 768 screen gives the 4:3 aspect behind every expected height below. Each
        // picture and patch named in kPlayer is registered before load so layout finds them all;
        // MissingFramesAndPicturesAreLogged swaps them for empty maps.
        info.setScreen(1024, 768, 1);
        for (const char* n : {"btPrev", "btPause", "btPlay", "btFast", "btNext", "btReload"})
            pictures.set(String(n), RefPtr<DashQuad>(new DashQuad(RefPtr<QuadShader>(), RefPtr<Texture>())));
        for (const char* n : {"barFrame", "bubble"}) patches.set(String(n), RefPtr<DashNinePatch>(new DashNinePatch()));
        load(kPlayer);
    }

    void load(const char* xml) {
        // Every call builds a fresh player, so cases that reload start with released buttons, a
        // reset clock and no bubble. layout runs right after deSerialize because touch() reads the
        // laid-out button rectangles.
        player = RefPtr<DashPlayer>(new DashPlayer());
        hudtest::ElementReader r(xml, "Player");
        ASSERT_TRUE(r.entered);
        ASSERT_EQ(player->deSerialize(nullptr, nullptr, nullptr, r.visitor, false), 0);
        player->layout(info, pictures, patches);
    }

    // A touch in the middle of a button (or outside every one).
    void touch(int button, int phase, int level) {
        // (0.9, 0.9) lies near the top-right corner, far above the bar, whose buttons sit just
        // over y = -1, so a touch here hits nothing.
        float x = 0.9f, y = 0.9f;
        if (button != kOutside) {
            const DashPlayer::Button& b = *player->buttons[size_t(button)];
            x = b.x + b.w / 2;
            y = b.y + b.h / 2;
        }
        // The level goes first and the phase second. The cases use phase 0 for a press, 1 for a
        // release and 2 for a drag.
        player->handleTouch(level, phase, record, x, y);
    }

    std::string fired() {
        std::string s;
        // Joins the recorded "action@level" strings with commas, so two calls read
        // "next@300,next@400" and no call gives the empty string.
        for (const std::string& c : calls) s += (s.empty() ? "" : ",") + c;
        return s;
    }

    RenderInfo info;
    HashMap<String, RefPtr<DashQuad>> pictures;
    HashMap<String, RefPtr<DashNinePatch>> patches;
    RefPtr<DashPlayer> player;
    std::vector<std::string> calls;
    // Each fired action is recorded with the level it was fired with. calls is declared above
    // record, so the vector exists before the lambda can run.
    DashPlayer::ActionFn record = [this](const String& action, int level) {
        calls.push_back(std::string(action.c_str()) + "@" + std::to_string(level));
    };
};

// The bubble's line is centred over the bar: a message longer than the
// screen is at the label's size shrinks to the screen's width less a
// margin, a short one keeps the label's size.
TEST_F(PlayerTest, BubbleTextsFitTheScreen) {
    const struct {
        const char* name;
        const char* text;
        bool keepsSize;
    } cases[] = {
        {"a level", "Level 3", true},
        {"the star's message", "Invincible - frame drops do not count", false},
        {"the heart's message", "Vulnerable - frame drops count", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(player->label);
        player->label->setText(info, String(c.text));
        ASSERT_TRUE(player->label->text);
        const DashText& line = *player->label->text;
        ASSERT_FALSE(line.glyphVertices.empty());
        // glyphSpan returns the leftmost glyph x in x and the rightmost in y.
        Vec2f span = hudtest::glyphSpan(line);
        float left = span.x, right = span.y;
        EXPECT_GE(left, -1.0f);
        EXPECT_LE(right, 1.0f);
        // A short line keeps the label's charWidth. A long one is scaled so its span equals
        // DashText::kScreenLineWidth, which the bounds above keep inside -1..1.
        if (c.keepsSize)
            EXPECT_FLOAT_EQ(line.charWidth, player->label->charWidth);
        else
            EXPECT_NEAR(right - left, DashText::kScreenLineWidth, 1e-3f);
    }
}

TEST_F(PlayerTest, ElementAndLayout) {
    EXPECT_EQ(player->getName(), "bar");
    ASSERT_EQ(player->buttons.size(), 5u);
    EXPECT_EQ(player->buttons[1]->altMsg, "Playing");
    EXPECT_EQ(player->opacityFactor, 0.8f);
    // Width 1.0 with 5 buttons on a 4:3 screen.
    EXPECT_NEAR(player->buttonWidth, 0.188f, 1e-6f);
    // Five buttons and six margins of 0.01 share the width 1.0: (1.0 - 6 x 0.01) / 5 = 0.188. The
    // height scales that by the 4:3 aspect to about 0.2507.
    EXPECT_NEAR(player->buttonHeight, 0.188f * 4 / 3, 1e-6f);
    // barHeight is the button height plus one vertical margin above and one below: 0.2507 + 2 x
    // 0.01333 = 0.2773.
    EXPECT_NEAR(player->barHeight, 0.2773f, 1e-4f);
    EXPECT_NEAR(player->marginY, 0.01f * 4 / 3, 1e-7f);
    // The bar is centred, so its left edge is -0.5 and the first button starts one margin in, at
    // -0.49. Each next button is a pitch of 0.188 + 0.01 = 0.198 further right.
    EXPECT_NEAR(player->buttons[0]->x, -0.49f, 1e-6f);
    EXPECT_NEAR(player->buttons[2]->x, -0.49f + 2 * 0.198f, 1e-6f);
    // Buttons sit verticalOffset 0.05 above the screen's bottom edge at -1, raised by one vertical
    // margin.
    EXPECT_NEAR(player->buttons[2]->y, 0.05f - 1 + 0.01f * 4 / 3, 1e-6f);
    ASSERT_TRUE(player->frame);
    EXPECT_EQ(player->frame->getWidth(), 1.0f);
    EXPECT_NEAR(player->frame->getHeight(), player->barHeight, 1e-7f);
    EXPECT_TRUE(player->infoFrame);
    // There are six faces: the five quads plus the pause button's altQuad, btPlay.
    EXPECT_EQ(player->quads.size(), 6u);
}

TEST_F(PlayerTest, MissingFramesAndPicturesAreLogged) {
    kvtest::StderrCapture capture;
    HashMap<String, RefPtr<DashNinePatch>> none;
    HashMap<String, RefPtr<DashQuad>> noPictures;
    // With empty maps neither frame nor any face resolves. Each missing name goes to stderr
    // instead of failing, and the render after it must still run.
    player->layout(info, noPictures, none);
    player->render(info, 1.0f);
    std::string log = capture.text();
    EXPECT_NE(log.find("DashPlayer is unable to find nine patch called \"barFrame\"."), std::string::npos);
    EXPECT_NE(log.find("DashPlayer is unable to find info nine patch called \"bubble\"."), std::string::npos);
    EXPECT_NE(log.find("DashPlayer cannot find quad called \"btReload\""), std::string::npos);
}

TEST_F(PlayerTest, PlayerWithoutButtonsLaysOutItsFrameOnly) {
    load("<Player ninePatch='barFrame' infoNinePatch='bubble'/>");
    EXPECT_TRUE(player->buttons.empty());
    EXPECT_EQ(player->buttonWidth, 0.0f);
    // With no buttons only the two vertical margins remain: 2 x 0.01 x 4/3 = 0.0267. A release and
    // a render afterwards still fire nothing.
    EXPECT_NEAR(player->barHeight, 2 * 0.01f * 4 / 3, 1e-7f);
    ASSERT_TRUE(player->frame);
    EXPECT_NEAR(player->frame->getHeight(), player->barHeight, 1e-7f);
    touch(kOutside, 1, 203);
    player->render(info, 1.0f);
    EXPECT_TRUE(calls.empty());
}

TEST_F(PlayerTest, TouchSequencesFireActionsWithTheirLevels) {
    struct Touch {
        int button, phase, level;
    };
    struct Case {
        const char* name;
        std::vector<Touch> touches;
        const char* fired;
        const char* bubble;  // infoText afterwards
        int maxLevel;
    };
    // Levels come in hundreds and the bubble shows the hundreds digit. From 203, next rounds up to
    // 300 and previous rounds down to 200. Previous never goes below 100, and next is capped at
    // maxLevel. A repeated skip starts from the last target instead of the level passed in, so
    // three nexts from 203 give 300, 400 and then 400 at the cap. With maxLevel -100 a next gives
    // 100. Toggles fire with level -1, while onDownUp passes the level through.
    const Case cases[] = {
        {"next from 203 is level 3", {{kNextButton, 1, 203}}, "next@300", "Level 3", 400},
        {"previous from 203 is level 2", {{kPrev, 1, 203}}, "previous@200", "Level 2", 400},
        {"previous from 200 is level 1", {{kPrev, 1, 200}}, "previous@100", "Level 1", 400},
        {"previous from 100 stays at 100", {{kPrev, 1, 100}}, "previous@100", "Level 1", 400},
        {"a second next moves from the last target",
         {{kNextButton, 1, 203}, {kNextButton, 1, 203}, {kNextButton, 1, 203}},
         "next@300,next@400,next@400",
         "Level 4",
         400},
        {"never above maxLevel", {{kNextButton, 1, 350}}, "next@300", "Level 3", 300},
        {"without known levels a skip stays at level 1", {{kNextButton, 1, 203}}, "next@100", "Level 1", -100},
        {"next then previous", {{kNextButton, 1, 203}, {kPrev, 1, 203}}, "next@300,previous@200", "Level 2", 400},
        {"pause and play alternate on one button",
         {{kPauseButton, 1, 203}, {kPauseButton, 1, 203}},
         "pause@-1,play@-1",
         "Playing",
         400},
        {"presses and drags of onUp buttons fire nothing", {{kNextButton, 0, 203}, {kNextButton, 2, 203}}, "", "", 400},
        {"a release outside every button fires nothing", {{kOutside, 1, 203}}, "", "", 400},
        {"down-up fires at once and on release",
         {{kFast, 0, 203}, {kFast, 1, 203}},
         "playbackFast@203,playbackNormal@203",
         "Fast",
         400},
        {"a held button's release counts off the button",
         {{kFast, 0, 203}, {kOutside, 1, 203}},
         "playbackFast@203,playbackNormal@203",
         "Fast",
         400},
        {"onFadeOut waits for its bubble", {{kReload, 1, 203}}, "", "Reload", 400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case reloads, so the previous case's last skip target, toggle state and bubble
        // cannot leak into it.
        load(kPlayer);
        calls.clear();
        // This is set before the touches because every next is capped by it.
        player->setMaxLevel(c.maxLevel);
        for (const Touch& t : c.touches) touch(t.button, t.phase, t.level);
        EXPECT_EQ(fired(), c.fired);
        EXPECT_EQ(player->infoText, c.bubble);
    }
}

TEST_F(PlayerTest, TogglesChangeFacesAndStarFollowsVulnerability) {
    const DashPlayer::Button& pause = *player->buttons[1];
    // faceOf names the quad in use: btPause while playing, and the altQuad btPlay while paused.
    EXPECT_EQ(player->faceOf(pause), "btPause");
    touch(kPauseButton, 1, 203);
    EXPECT_TRUE(player->paused);
    EXPECT_EQ(player->faceOf(pause), "btPlay");
    touch(kPauseButton, 1, 203);
    EXPECT_FALSE(player->paused);
    EXPECT_EQ(player->faceOf(pause), "btPause");
    // Without an altAction the face alternates but the action stays.
    load("<Player><Button mode='onUp' quad='a' altQuad='b' action='star'/></Player>");
    const DashPlayer::Button& star = *player->buttons[0];
    calls.clear();
    // Stretching the only button over the whole screen, from (-1, -1) with width and height 2,
    // makes the release at (0, 0) hit it whatever layout computed.
    player->buttons[0]->x = -1;
    player->buttons[0]->y = -1;
    player->buttons[0]->w = player->buttons[0]->h = 2;
    player->handleTouch(100, 1, record, 0, 0);
    player->handleTouch(100, 1, record, 0, 0);
    // Without an altAction both presses fire "star", at -1 even though level 100 was passed.
    EXPECT_EQ(fired(), "star@-1,star@-1");
    // setStar(false) shows the altQuad face and setStar(true) the main one, regardless of the two
    // presses before.
    player->setStar(false);
    EXPECT_EQ(player->faceOf(star), "b");
    player->setStar(true);
    EXPECT_EQ(player->faceOf(star), "a");
}

TEST_F(PlayerTest, ReleasingFastWhilePausedBringsThePauseBubbleBack) {
    touch(kPauseButton, 1, 203);
    // The render shows the pause bubble before fast playback takes over the bar.
    player->render(info, 1.0f);
    touch(kFast, 0, 203);
    EXPECT_EQ(player->currentAction, "playbackFast");
    touch(kFast, 1, 203);
    EXPECT_EQ(fired(), "pause@-1,playbackFast@203,playbackNormal@203");
    // Releasing fast hands the bar back to the pause button in state 1, so its "Paused" bubble
    // returns.
    EXPECT_EQ(player->currentAction, "pause");
    ASSERT_EQ(player->current, player->buttons[1].get());
    EXPECT_EQ(player->current->state, 1);
    EXPECT_EQ(player->infoText, "Paused");
    // A release that finds the held button already released marks "paused".
    player->current = player->buttons[2].get();
    player->buttons[2]->state = 3;
    touch(kFast, 1, 203);
    EXPECT_EQ(player->currentAction, "paused");
}

// Once fast playback is released and its bubble has faded, the button is
// no longer held: every later release reaches the button under it (the
// bar used to swallow them all as further releases of fast playback). A
// release off the bar then fires nothing.
TEST_F(PlayerTest, AReleasedFastButtonWhoseBubbleFadedIsNotHeld) {
    struct Case {
        const char* name;
        int button;
        const char* fired;  // after the fast button's two
    };
    const Case cases[] = {
        {"next", kNextButton, "next@300"},
        {"previous", kPrev, "previous@200"},
        {"pause", kPauseButton, "pause@-1"},
        {"off the bar", kOutside, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        load(kPlayer);
        calls.clear();
        // The fast button is pressed, shown for one frame, held 0.5 s and released. The loop below
        // then steps 0.05 s frames, at most 200 of them (10 s), until the button's state is back
        // to 0.
        touch(kFast, 0, 203);
        player->render(info, 1.0f);
        player->animate(0.5f);
        touch(kFast, 1, 203);
        const DashPlayer::Button& fast = *player->buttons[size_t(kFast)];
        for (int i = 0; i < 200 && fast.state != 0; ++i) {
            player->render(info, 1.0f);
            player->animate(0.05f);
        }
        ASSERT_EQ(fast.state, 0);
        calls.clear();
        // Once the fast button is at state 0, the release reaches the button under it: next from
        // 203 fires 300, previous fires 200 and pause fires -1.
        touch(c.button, 1, 203);
        EXPECT_EQ(fired(), c.fired);
    }
    // The reload button (fired at its bubble's fade) answers too.
    load(kPlayer);
    calls.clear();
    touch(kFast, 0, 203);
    player->render(info, 1.0f);
    touch(kFast, 1, 203);
    for (int i = 0; i < 200 && player->buttons[size_t(kFast)]->state != 0; ++i) {
        player->render(info, 1.0f);
        player->animate(0.05f);
    }
    ASSERT_EQ(player->buttons[size_t(kFast)]->state, 0);
    calls.clear();
    touch(kReload, 1, 203);
    // An onFadeOut action fires only when its own bubble fades, so frames are stepped, at most 100
    // of 0.05 s, until a call is recorded.
    for (int i = 0; i < 100 && calls.empty(); ++i) {
        player->render(info, 1.0f);
        player->animate(0.05f);
    }
    EXPECT_EQ(fired(), "reload@-1");
}

TEST_F(PlayerTest, BubbleFadesInStaysAndFadesOut) {
    touch(kNextButton, 1, 203);
    const DashPlayer::Button& next = *player->buttons[3];
    // The states seen in this test are 1 right after the touch, 2 once rendered, 3 while fading
    // out and 0 once the bubble is gone.
    EXPECT_EQ(next.state, 1);
    player->render(info, 1.0f);
    EXPECT_EQ(next.state, 2);
    ASSERT_TRUE(player->label->text);
    EXPECT_EQ(player->label->text->text, "Level 3");
    // The bubble's frame fits the text.
    EXPECT_NEAR(player->infoFrame->getWidth(), player->label->text->width() + 0.01f, 1e-6f);
    struct Step {
        double until;
        int state;
        float alpha;  // frame opacity: factor 0.8 x 1 x (fadeIn - fadeOut)
    };
    // The frame alpha is the 0.8 factor times the render opacity 1 times the fade. It is half in
    // at 0.25 s and full at 1.0 s. At 2.0 s, while fading, it is 0.8 x (1 - 7/27), about 0.593,
    // and it reaches 0 with state 0 by 3.05 s.
    const Step steps[] = {
        {0.25, 2, 0.8f * 0.5f}, {1.0, 2, 0.8f}, {2.0, 3, 0.8f * (1 - float(1.0 / 9 * (3 - 2.0 / 3)))}, {3.05, 0, 0.0f}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.until);
        while (player->time < s.until - 1e-9) player->animate(0.05f);
        player->render(info, 1.0f);
        EXPECT_EQ(next.state, s.state);
        EXPECT_NEAR(player->bubbleFrameAlpha, s.alpha, 1e-3f);
    }
    // The same action again shows at once, without fading in.
    touch(kNextButton, 1, 203);
    // sameAction is set because the new touch repeats "next". After one frame the frame alpha is
    // already the full 0.8.
    EXPECT_TRUE(player->sameAction);
    player->render(info, 1.0f);
    player->animate(0.05f);
    player->render(info, 1.0f);
    EXPECT_NEAR(player->bubbleFrameAlpha, 0.8f, 1e-6f);
}

TEST_F(PlayerTest, PauseBubblePulsesAndNeverExpires) {
    touch(kPauseButton, 1, 203);
    // A render opacity of 0.5 halves the frame alpha to 0.8 x 0.5 = 0.4.
    player->render(info, 0.5f);
    // 600 frames of 0.05 s make 30 s, yet the state stays 2: the pause bubble does not time out.
    for (int i = 0; i < 600; ++i) player->animate(0.05f);
    player->render(info, 0.5f);
    EXPECT_EQ(player->buttons[1]->state, 2);
    EXPECT_NEAR(player->bubbleFrameAlpha, 0.4f, 1e-6f);
    // The text alpha pulses as 0.5 x (sin(7t) + 1) times 0.4, so it swings between 0 and 0.4 with
    // a period of 2π/7 s.
    EXPECT_NEAR(player->bubbleTextAlpha, 0.5 * (std::sin(7 * player->time) + 1) * 0.8 * 0.5, 1e-5);
}

TEST_F(PlayerTest, OnFadeOutFiresOnceWhenItsBubbleFades) {
    touch(kReload, 1, 203);
    EXPECT_TRUE(calls.empty());
    double firedAt = -1;
    // 100 frames of 0.05 s cover 5 s. firedAt keeps the clock of the first frame that recorded a
    // call, which must fall between 1.5 and 1.65 s.
    for (int i = 0; i < 100; ++i) {
        player->render(info, 1.0f);
        player->animate(0.05f);
        if (!calls.empty() && firedAt < 0) firedAt = player->time;
    }
    EXPECT_EQ(fired(), "reload@-1");
    EXPECT_GT(firedAt, 1.5);
    EXPECT_LT(firedAt, 1.65);
}

// On a machine whose frames take longer than the bubble, one step passes
// its whole fade-out: the skip still fires once, and the bubble goes.
TEST_F(PlayerTest, AFrameLongerThanTheBubbleStillFiresItsAction) {
    // A 2 s step skips most of the bubble's life of about 3 s, and the 3.5 and 12 s steps pass it
    // whole. Four such frames must still record exactly one reload and leave the button at state
    // 0.
    for (float step : {2.0f, 3.5f, 12.0f}) {
        SCOPED_TRACE(step);
        load(kPlayer);
        calls.clear();
        touch(kReload, 1, 203);
        for (int i = 0; i < 4; ++i) {
            player->render(info, 1.0f);
            player->animate(step);
        }
        EXPECT_EQ(fired(), "reload@-1");
        player->render(info, 1.0f);
        EXPECT_EQ(player->buttons[size_t(kReload)]->state, 0);
    }
}

TEST_F(PlayerTest, ClockStepsAndSlowsWhileFast) {
    // A step of 0 advances the clock by 1/60 s.
    player->animate(0.0f);
    EXPECT_NEAR(player->time, 1 / 60.0, 1e-12);
    touch(kFast, 0, 203);
    // Pressing fast resets the clock to 0.
    EXPECT_EQ(player->time, 0.0);
    // While fast is held, time runs at an eighth: 0.8 s adds 0.1. The negative step below falls
    // back to 1/60 s, slowed to 0.125/60.
    player->animate(0.8f);
    EXPECT_NEAR(player->time, 0.1, 1e-7);
    player->animate(-1.0f);
    EXPECT_NEAR(player->time, 0.1 + 0.125 / 60, 1e-7);
}

}  // namespace
