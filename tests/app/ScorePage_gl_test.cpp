// The score page of the package's interface, drawn for real: a ranking of
// twelve devices with this one in the middle, after its score arrived. The
// device's row must be in view (the list scrolls to it) and drawn in its
// own colour. The frame is saved as a PNG in the test's temporary folder
// for a person to look at.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "HudTestSupport.h"
#include "InterfaceRig.h"
#include "Logic/LogicEngine.h"
#include "ScoreList.h"

using namespace kvtest;

namespace {

class ScorePage : public InterfaceRig {
protected:
    static const int W = 320, H = 180;
    void SetUp() override {
        InterfaceRig::SetUp();
        resizeFramebuffer(W, H);
    }
    // The colour at a point in layout units (x and y in screen widths, y
    // from the top).
    uint32_t colourAt(float x, float y) {
        std::vector<uint8_t> rgba(size_t(W) * H * 4);
        gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
        gl.ReadPixels(0, 0, W, H, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        int px = int(x * W), py = H - 1 - int(y * W);
        if (px < 0 || px >= W || py < 0 || py >= H) {
            ADD_FAILURE() << "outside the frame: " << x << " " << y;
            return 0;
        }
        const uint8_t* p = &rgba[(size_t(py) * W + size_t(px)) * 4];
        return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
    }
    QuadGraphics::Quad* quad(const char* object, const char* name) {
        QuadGraphics* g = page(object);
        if (!g) return nullptr;
        for (const RefPtr<QuadGraphics::Quad>& q : g->quads)
            if (q->name == name) return q.get();
        return nullptr;
    }
    void save(const std::string& path) {
        std::vector<uint8_t> rgba(size_t(W) * H * 4), rows(rgba.size());
        gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
        gl.ReadPixels(0, 0, W, H, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        for (int y = 0; y < H; ++y)
            std::copy(rgba.begin() + size_t(H - 1 - y) * W * 4, rgba.begin() + size_t(H - y) * W * 4,
                      rows.begin() + size_t(y) * W * 4);
        std::ofstream(path, std::ios::binary) << hudtest::encodePng(W, H, rows);
    }
};

TEST_F(ScorePage, TheDeviceRowIsInViewInItsColour) {
    startInterface();
    universe->resize(W, H, 1.0f);
    frames(2);
    ScoreList* list = dynamic_cast<ScoreList*>(universe->uiLogic->find(String("scores")));
    ASSERT_TRUE(list);
    std::ostringstream body;
    body << "{\"results\": [";
    for (int i = 0; i < 12; ++i)
        body << (i ? ", " : "") << "{\"model\": \"Device " << i
             << "\", \"category\": \"desktop\", \"dev_id\": " << 100 + i
             << ", \"gl_vendor\": \"V\", \"gl_renderer\": \"R\", \"median_score\": " << 1200 - 100 * i << "}";
    body << "]}";
    list->onReply(200, String(body.str().c_str()));
    post("setting:score_last,'4-50'");
    post("ui:show-scores");
    frames(6);
    ASSERT_EQ(list->entries.size(), 13u);
    size_t local = 0;
    while (local < list->entries.size() && !list->entries[local].isLocal) ++local;
    ASSERT_EQ(local, 8u);

    QuadGraphics* rows = page("Scores");
    ASSERT_TRUE(rows && rows->visible);
    Vec2f viewPos, viewSize, boxPos, boxSize;
    ASSERT_TRUE(rows->findOutlet(String("scoreView"), viewPos, viewSize));
    ASSERT_TRUE(rows->findOutlet(String("scores-item-8-box"), boxPos, boxSize));
    // The row is laid out in the page and drawn moved by the scroll offset:
    // inside the window.
    boxPos.y += rows->scrollOffset.y;
    SCOPED_TRACE(testing::Message() << "view " << viewPos.y << "+" << viewSize.y << " row " << boxPos.y << "+"
                                    << boxSize.y << " offset " << rows->scrollOffset.y);
    EXPECT_GE(boxPos.y, viewPos.y - 1e-4f);
    EXPECT_LE(boxPos.y + boxSize.y, viewPos.y + viewSize.y + 1e-4f);
    save(dir.path() + "/score_page.png");

    // A server's row: the name in the upper half, above its GL line.
    Vec2f namePos, nameSize, glPos, glSize;
    ASSERT_TRUE(rows->findOutlet(String("scores-item-7-model"), namePos, nameSize));
    ASSERT_TRUE(rows->findOutlet(String("scores-item-7-glinfo"), glPos, glSize));
    EXPECT_LT(namePos.y + nameSize.y / 2, glPos.y + glSize.y / 2);

    // Left of the icon and text: the row's own colour, #606060.
    uint32_t c = colourAt(boxPos.x + 0.005f, boxPos.y + 0.5f * boxSize.y);
    EXPECT_NEAR(int(c >> 16), 0x60, 3) << std::hex << c;
    EXPECT_NEAR(int(c & 0xff), 0x60, 3) << std::hex << c;
}

}  // namespace

namespace {

// Before any run the page has no score and no rows: it says so in plain
// words (no raw property reference) and shows a hint in the empty list's
// window; the first score fills both. Around the panel the screen is left
// as it was: nothing of the page reaches above or below its frame.
TEST_F(ScorePage, BeforeAnyRunItSaysSoAndLeavesTheScreenAroundItsFrame) {
    startInterface();
    universe->resize(W, H, 1.0f);
    frames(2);
    post("ui:show-scores");
    frames(60);
    QuadGraphics::Quad* last = quad("ScoresText", "lastScore");
    QuadGraphics::Quad* hint = quad("ScoresText", "emptyHint");
    ASSERT_TRUE(last && hint);
    EXPECT_EQ(std::string(last->text.c_str()), "none yet");
    EXPECT_FLOAT_EQ(hint->opacity, 1.0f);
    EXPECT_NE(std::string(hint->text.c_str()).find("No scores"), std::string::npos);
    save(dir.path() + "/score_page_empty.png");

    // The screen's top and bottom rows, outside the frame, in the middle
    // and near the sides: the same colour (the interface's backdrop, not
    // dimmed by the page).
    for (float y : {0.0f, (float(H) - 0.5f) / float(W)}) {
        SCOPED_TRACE(y);
        EXPECT_EQ(colourAt(0.5f, y), colourAt(0.02f, y));
        EXPECT_EQ(colourAt(0.3f, y), colourAt(0.98f, y));
    }

    post("setting:score_last,'1-4'");
    frames(3);
    EXPECT_EQ(std::string(last->text.c_str()), "1-4");
    EXPECT_FLOAT_EQ(hint->opacity, 0.0f);
    // This device's row has no GL line: its name stands in the middle of
    // the row, as its score does.
    Vec2f boxPos, boxSize, namePos, nameSize;
    ASSERT_TRUE(page("Scores")->findOutlet(String("scores-item-0-box"), boxPos, boxSize));
    ASSERT_TRUE(page("Scores")->findOutlet(String("scores-item-0-model"), namePos, nameSize));
    EXPECT_NEAR(namePos.y + nameSize.y / 2, boxPos.y + boxSize.y / 2, 1e-3f);
}

}  // namespace
