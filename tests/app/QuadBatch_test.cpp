// The HUD's quad batches without GL: the placement matrices of the five draw
// forms, the HUD scale, array allocation, and the logo's strip and fade-in.
#include "QuadBatch.h"

#include <gtest/gtest.h>

#include "DashLogo.h"
#include "HudTestSupport.h"
#include "TestSupport.h"

namespace {

using hudtest::apply;

// Builds an identity matrix, so placement runs with no batch transform and each case checks the
// draw form alone.
Mat4f identity() {
    Mat4f m;
    m.identity();
    return m;
}

// The HUD scale is process-wide, so this guard puts it back to 1.0 when a test ends, including one
// that fails partway.
struct HudScaleGuard {
    ~HudScaleGuard() { QuadBatch::setHudScale(1.0f); }
};

TEST(QuadBatch, PlacementMovesRightAndDownFromTheTopLeftCorner) {
    struct Case {
        const char* name;
        Vec2f position, origin;
        Vec3f scale;
        bool sized;
        Vec2f size;
        float x, y;    // a batch point
        float ex, ey;  // where it lands
    };
    // Worked numbers: a position of 0.5, 0.5 adds 0.5 to x and takes 0.5 from y, so 0.3, -0.2
    // lands at 0.8, -0.7. A HUD scale of 0.5 pulls 1, -1 halfway to the corner -1, 1, giving 0, 0.
    const Case cases[] = {
        {"form 1 at 0, 0 keeps clip coordinates", Vec2f(), Vec2f(), Vec3f(1, 1, 1), false, Vec2f(), 0.3f, -0.2f, 0.3f,
         -0.2f},
        {"position 0.5, 0.5 moves a quarter of the screen", Vec2f(0.5f, 0.5f), Vec2f(), Vec3f(1, 1, 1), false, Vec2f(),
         0.3f, -0.2f, 0.8f, -0.7f},
        {"HUD scale 0.5 keeps the top-left corner", Vec2f(), Vec2f(), Vec3f(0.5f, 0.5f, 1), false, Vec2f(), -1.0f, 1.0f,
         -1.0f, 1.0f},
        {"HUD scale 0.5 shrinks towards it", Vec2f(), Vec2f(), Vec3f(0.5f, 0.5f, 1), false, Vec2f(), 1.0f, -1.0f, 0.0f,
         0.0f},
        {"the origin's mesh point lands on the position", Vec2f(0.2f, 0.4f), Vec2f(0.3f, 0.1f), Vec3f(2, 2, 1), false,
         Vec2f(), -1.3f, 0.9f, -0.8f, 0.6f},
        {"an origin places the mesh's own 0, 0 there", Vec2f(), Vec2f(0.3f, 0.1f), Vec3f(1, 1, 1), false, Vec2f(), 0.0f,
         0.0f, 0.3f, 0.1f},
        {"size stretches before the placement", Vec2f(0.1f, 0.0f), Vec2f(-0.5f, 0.5f), Vec3f(1, 1, 1), true,
         Vec2f(3, 2), 0.1f, -0.1f, -0.1f, 0.3f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A null size pointer means no stretch; only the sized case passes its size.
        Mat4f m = QuadBatch::placement(c.position, c.origin, c.scale, c.sized ? &c.size : nullptr, identity());
        EXPECT_VEC2_NEAR(apply(m, c.x, c.y), c.ex, c.ey, 1e-5f);
    }
}

// The translation 0.1, 0.2 runs before the position's 0.5, so 0, 0 lands at 0.6, 0.2.
TEST(QuadBatch, TheBatchTransformAppliesFirst) {
    Mat4f b = Mat4f::translation(Vec3f(0.1f, 0.2f, 0));
    Mat4f m = QuadBatch::placement(Vec2f(0.5f, 0), Vec2f(), Vec3f(1, 1, 1), nullptr, b);
    EXPECT_VEC2_NEAR(apply(m, 0, 0), 0.6f, 0.2f, 1e-6f);
}

TEST(QuadBatch, HudScaleIsProcessWide) {
    HudScaleGuard guard;
    EXPECT_EQ(QuadBatch::hudScale(), 1.0f);
    QuadBatch::setHudScale(0.75f);
    EXPECT_EQ(QuadBatch::hudScale(), 0.75f);
}

// A stride of 24 bytes gives 4 vertices in 96 bytes. The 6 indices take 12 bytes, 2 bytes each.
// The failed request for 70000 vertices writes a message to stderr, leaves vertices null and sets
// indexCount to 0.
TEST(QuadBatch, AllocationIsCheckedAndSized) {
    QuadBatch b(6);
    EXPECT_EQ(b.stride, 24);
    ASSERT_TRUE(b.allocate("test", 4, 6));
    EXPECT_EQ(b.vertexBytes, 96);
    EXPECT_EQ(b.indexBytes, 12);
    EXPECT_EQ(b.vertexCount(), 4);
    kvtest::StderrCapture capture;
    EXPECT_FALSE(b.allocate("test", 70000, 6));
    EXPECT_NE(capture.text().find("test: cannot make a batch of 70000 vertices"), std::string::npos);
    EXPECT_EQ(b.vertices, nullptr);
    EXPECT_EQ(b.indexCount, 0);
}

TEST(DashLogo, StripInTheTopRightCorner) {
    // 5 letters, size 0.45, an area of 200 x 40 pixels of a square texture
    // on a 1024 x 768 screen: 0.45 x 0.12, each letter 0.09 wide.
    DashLogo logo(RefPtr<Texture>(), 0.45f);
    hudtest::ElementReader r("<DashLogo name='logo' uvOrigin='100 300' uvArea='200 40' text='TOVIS'/>", "DashLogo");
    ASSERT_TRUE(r.entered);
    // With 1000 as the last argument, uvOrigin 100 300 becomes 0.1, 0.3, and the 40-pixel area
    // height becomes 0.04.
    EXPECT_EQ(logo.deSerialize(nullptr, nullptr, nullptr, r.visitor, Vec2f(1000, 1000)), 0);
    // The strip height 0.12 is 0.45 × 40 / 200 × 1024 / 768. It ends at the top-right corner, so
    // it starts at x = 1 − 0.45 = 0.55.
    logo.layout(1024, 768);
    ASSERT_TRUE(logo.batch);
    // Each of the 5 letters is one quad: 4 vertices and 6 indices.
    ASSERT_EQ(logo.batch->vertexCount(), 20);
    ASSERT_EQ(logo.batch->indexCount, 30);
    const float* v0 = logo.batch->vertex(0);
    EXPECT_NEAR(v0[0], 0.55f, 1e-6f);
    EXPECT_NEAR(v0[1], 1.0f - 0.12f, 1e-6f);
    EXPECT_NEAR(v0[3], 0.1f, 1e-6f);
    // Vertex 0 is at the bottom of the area, so its v is (300 + 40) / 1000 = 0.34.
    EXPECT_NEAR(v0[4], 0.34f, 1e-6f);
    const float* v7 = logo.batch->vertex(7);  // letter 1, top right
    EXPECT_NEAR(v7[0], 0.55f + 2 * 0.09f, 1e-6f);
    EXPECT_NEAR(v7[1], 1.0f, 1e-6f);
    EXPECT_NEAR(v7[3], 0.1f + 2 * 0.04f, 1e-6f);
    EXPECT_NEAR(v7[4], 0.3f, 1e-6f);
    // The second letter's two triangles use vertices 4 to 7 and share vertices 5 and 6.
    const uint16_t second[6] = {4, 5, 6, 6, 5, 7};
    for (int k = 0; k < 6; ++k) EXPECT_EQ(logo.batch->indices[6 + k], second[k]);
}

TEST(DashLogo, LettersFadeInOneAfterAnother) {
    DashLogo logo(RefPtr<Texture>(), 0.45f);
    logo.text = String("ABCDE");
    logo.layout(1024, 768);
    // At time 0 every letter is fully clear. At time 1 the first letter is at 0.5 and the last has
    // not begun, so each letter starts later than the one before.
    const float at1[5] = {0.5f, 0.316406f, 0.15625f, 0.042969f, 0.0f};
    const float at225[5] = {1.0f, 1.0f, 0.957031f, 0.84375f, 0.683594f};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(logo.letterOpacity(i, 0.0f), 0.0f);
        EXPECT_NEAR(logo.letterOpacity(i, 1.0f), at1[i], 1e-6f) << i;
        EXPECT_NEAR(logo.letterOpacity(i, 2.25f), at225[i], 1e-6f) << i;
    }
    logo.animate(2.25f);  // no context: the vertices change, nothing is uploaded
    // Vertices 8 to 11 form letter 2. Slot 5 of each holds its opacity, which here is at225[2].
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(logo.batch->vertex(8 + k)[5], 0.957031f, 1e-6f);
}

}  // namespace
