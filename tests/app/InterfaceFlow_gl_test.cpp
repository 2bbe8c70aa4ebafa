// The shipped interface flow through the universe: the package's interface
// documents over a level of two sub-levels. The menu waits; one key press
// (down and up) starts one run; the result shows the score page, where
// Enter sends one submission and Left returns to the menu; a touch on the
// run button starts a run; a row's device page opens with its decimal id.
#include <gtest/gtest.h>

#include <algorithm>

#include "InterfaceRig.h"

using namespace kvtest;

namespace {

class InterfaceFlow : public InterfaceRig {
protected:
    void SetUp() override {
        InterfaceRig::SetUp();
        startInterface();
    }
    void press(const char* key) {
        universe->key(false, key);
        update();
        universe->key(true, key);
        update();
    }
    size_t count(const char* name) const { return ui.named(name).size(); }
    bool visible(const char* object) {
        QuadGraphics* g = page(object);
        return g && g->visible;
    }
    // Plays until the level's game over reaches the interface.
    void playToResult() {
        for (int i = 0; i < 120 && count("system:result") == 0; ++i) frames(1);
        ASSERT_EQ(count("system:result"), 1u);
        frames(2);
    }
};

TEST_F(InterfaceFlow, TheMenuWaitsAndOneKeyPressStartsOneRun) {
    frames(30);
    EXPECT_EQ(count("ui:load-game"), 0u);
    EXPECT_TRUE(visible("Menu"));
    EXPECT_FALSE(visible("Scores"));
    press("PerformAction");
    frames(3);
    EXPECT_EQ(count("ui:load-game"), 1u);
    EXPECT_EQ(count("ui:start-running"), 1u);
    // The menu slides out over the level, then hides.
    for (int i = 0; i < 60 && visible("Menu"); ++i) frames(1);
    EXPECT_EQ(count("ui:menu-hidden"), 1u);
    EXPECT_FALSE(visible("Menu"));
    EXPECT_FALSE(visible("MenuText"));
    playToResult();
    EXPECT_EQ(count("ui:load-game"), 1u);
    EXPECT_TRUE(ui.has("system:result=101"));
    EXPECT_TRUE(visible("Scores"));
    EXPECT_TRUE(visible("ScoresText"));
    EXPECT_FALSE(visible("Menu"));

    // Enter on the score page: one submission for the press.
    press("PerformAction");
    frames(2);
    EXPECT_EQ(http().posts.size(), 1u);
    EXPECT_EQ(count("ui:load-game"), 1u);

    // Left: back to the menu, which waits again.
    press("Left");
    frames(10);
    EXPECT_TRUE(visible("Menu"));
    EXPECT_FALSE(visible("Scores"));
    EXPECT_EQ(count("ui:load-game"), 1u);
    EXPECT_EQ(http().posts.size(), 1u);
}

TEST_F(InterfaceFlow, ATouchOnTheRunButtonStartsARun) {
    // The menu takes touches once it has slid in and faded in whole.
    frames(45);
    QuadGraphics* menu = page("Menu");
    ASSERT_TRUE(menu);
    Vec2f p, s;
    ASSERT_TRUE(menu->findOutlet(String("runButton"), p, s));
    // Layout units are screen widths on both axes, y from the top; the host
    // counts pixels from the bottom.
    float x = (p.x + 0.5f * s.x) * float(Width), y = float(Height) - (p.y + 0.5f * s.y) * float(Width);
    universe->touch(0, 1, 0, x, y);
    update();
    EXPECT_EQ(count("ui:load-game"), 0u);
    universe->touch(1, 1, 0, x, y);
    frames(3);
    EXPECT_EQ(count("ui:focus-runButton"), 1u);
    EXPECT_EQ(count("ui:run-button"), 1u);
    EXPECT_EQ(count("ui:load-game"), 1u);
}

TEST_F(InterfaceFlow, ARowTouchOpensTheDevicePageWithItsDecimalId) {
    post("ui:open-device,42");
    frames(2);
    EXPECT_EQ(http().opened, (std::vector<std::string>{"https://scores.example/device/42"}));
    post("ui:open-device,-1");
    frames(2);
    EXPECT_EQ(http().opened.size(), 1u);
}

}  // namespace
