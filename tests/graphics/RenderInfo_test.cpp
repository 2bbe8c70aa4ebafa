// Render state: camera matrices and frustum planes against values worked out
// by hand, the frustum tests, the screen matrix and the light lists.
#include "graphics/RenderInfo.h"

#include <gtest/gtest.h>

#include <cmath>

#include "TestSupport.h"

namespace {

const float kEps = 1e-5f;

// Camera at the origin looking along +y with z up, 90 degrees vertical field
// of view, aspect 2, near 1, far 101: the frustum is x in [-2y, 2y],
// z in [-y, y], y in [1, 101].
RenderInfo lookingAlongY() {
    RenderInfo info;
    info.setCamera(Vec3f(0, 0, 0), Vec3f(0, 3, 0), Vec3f(0, 0, 1), 1.0f, 101.0f, 90.0f, 2.0f);
    return info;
}

void expectMatrix(const Mat4f& m, const float (&expected)[16]) {
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(m.m[i], expected[i], kEps) << "element " << i;
}

TEST(RenderInfo, CameraBasisAndMatrices) {
    RenderInfo info = lookingAlongY();
    EXPECT_EQ(info.viewDir().y, 1.0f);
    EXPECT_EQ(info.right.x, 1.0f);
    EXPECT_EQ(info.up().z, 1.0f);
    EXPECT_EQ(info.fov(), 90.0f);
    EXPECT_EQ(info.aspect(), 2.0f);

    const float projection[16] = {0.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1.02f, -1, 0, 0, -2.02f, 0};
    expectMatrix(info.projection, projection);
    // Rows s = (1, 0, 0), u = (0, 0, 1), -f = (0, -1, 0), stored by column.
    const float view[16] = {1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1};
    expectMatrix(info.view, view);
    // A point 10 ahead and 5 up lands at clip (0, 5, 10.18, 10).
    Vec4f clip = info.viewProj() * Vec4f(0, 10, 5, 1);
    EXPECT_NEAR(clip.x, 0.0f, kEps);
    EXPECT_NEAR(clip.y, 5.0f, kEps);
    EXPECT_NEAR(clip.z, -1.02f * -10.0f - 2.02f, 1e-4f);
    EXPECT_NEAR(clip.w, 10.0f, kEps);
}

TEST(RenderInfo, FrustumPlanesPointInward) {
    RenderInfo info = lookingAlongY();
    const float r5 = 1.0f / std::sqrt(5.0f), r2 = 1.0f / std::sqrt(2.0f);
    const float expected[24] = {
        0,   1,      0,   -1,   // near: y > 1
        0,   -1,     0,   101,  // far: y < 101
        r5,  2 * r5, 0,   0,    // left: x > -2y
        -r5, 2 * r5, 0,   0,    // right: x < 2y
        0,   r2,     -r2, 0,    // top: z < y
        0,   r2,     r2,  0,    // bottom: z > -y
    };
    const float* planes = info.frustumPlanes();
    for (int i = 0; i < 24; ++i)
        EXPECT_NEAR(planes[i], expected[i], 1e-4f) << "plane " << i / 4 << " [" << i % 4 << "]";
    EXPECT_TRUE(info.frustumReady);
}

TEST(RenderInfo, SphereTests) {
    RenderInfo info = lookingAlongY();
    struct Case {
        const char* what;
        Vec3f centre;
        float radius;
        int expected;
    } cases[] = {
        {"well inside", Vec3f(0, 50, 0), 1, 1},
        {"behind the camera", Vec3f(0, -5, 0), 1, 0},
        {"beyond far", Vec3f(0, 200, 0), 1, 0},
        {"across the far plane", Vec3f(0, 101, 0), 1, 2},
        {"left of the frustum", Vec3f(-100, 10, 0), 1, 0},
        {"cut by the top plane", Vec3f(0, 10, 10), 1, 2},
        // Touches the near plane: the test stops there although the sphere
        // lies wholly left of the frustum.
        {"touches near, left of frustum", Vec3f(-10, 1, 0), 0.5f, 2},
        // On the near plane with radius 0: neither outside nor cut there.
        {"centre on the near plane", Vec3f(0, 1, 0), 0, 1},
    };
    for (const Case& c : cases) EXPECT_EQ(info.sphereInFrustum(c.centre, c.radius), c.expected) << c.what;
}

TEST(RenderInfo, BoxTests) {
    RenderInfo info = lookingAlongY();
    struct Case {
        const char* what;
        float box[6];
        float margin;
        int expected;
    } cases[] = {
        {"inside", {-1, 1, 10, 20, -1, 1}, 0, 1},
        {"straddles the near plane", {-1, 1, -5, 5, -1, 1}, 0, 1},
        {"behind", {-1, 1, -20, -2, -1, 1}, 0, 0},
        {"right of the frustum", {50, 60, 5, 10, -1, 1}, 0, 0},
        {"reaches exactly near plus margin", {-1, 1, 0, 151, -1, 1}, 150, 0},
        {"reaches past near plus margin", {-1, 1, 0, 152, -1, 1}, 150, 1},
    };
    for (const Case& c : cases) {
        const float* b = c.box;
        EXPECT_EQ(info.boxInFrustum(b[0], b[1], b[2], b[3], b[4], b[5], c.margin), c.expected) << c.what;
    }
}

TEST(RenderInfo, FrustumTestsBeforeTheFirstCameraLogAndAnswerInside) {
    RenderInfo info;
    kvtest::StderrCapture capture;
    EXPECT_EQ(info.sphereInFrustum(Vec3f(0, -1000, 0), 1), 1);
    EXPECT_EQ(info.boxInFrustum(0, 1, 0, 1, 0, 1, 150), 1);
    std::string log = capture.text();
    size_t first = log.find("Frustum is not ready!");
    ASSERT_NE(first, std::string::npos);
    EXPECT_NE(log.find("Frustum is not ready!", first + 1), std::string::npos);
}

TEST(RenderInfo, ScreenMatrixMapsTheScreenToClipSpace) {
    RenderInfo info;
    info.setScreen(1024, 768, 2.0f);
    EXPECT_EQ(info.screenWidth(), 1024);
    EXPECT_EQ(info.screenHeight(), 768);
    EXPECT_EQ(info.screenScale(), 2.0f);
    EXPECT_NEAR(info.aspectFactors()[0], 1.0f, kEps);
    EXPECT_NEAR(info.aspectFactors()[1], 0.75f, kEps);
    const float a = 1024.0f / 768.0f;
    const float expected[16] = {2, 0, 0, 0, 0, -2 * a, 0, 0, 0, 0, 1, 0.05f, -1, 1, 0, 1};
    expectMatrix(info.screenMatrix(), expected);
    // The bottom right corner (1, h / w) goes to clip (1, -1).
    Vec4f corner = info.screenMatrix() * Vec4f(1, 0.75f, 0, 1);
    EXPECT_NEAR(corner.x, 1.0f, kEps);
    EXPECT_NEAR(corner.y, -1.0f, kEps);
    EXPECT_NEAR(corner.w, 1.0f, kEps);
}

bool allFinite(const Mat4f& m) {
    for (float f : m.m)
        if (!std::isfinite(f)) return false;
    return true;
}

// A window minimised to zero height, and a camera that sets itself up
// before the first setScreen, build finite matrices.
TEST(RenderInfo, NoNaNFromZeroHeightOrBeforeTheFirstScreen) {
    RenderInfo fresh;
    float aspect = fresh.aspectFactors()[0] / fresh.aspectFactors()[1];
    EXPECT_EQ(aspect, 1.0f);
    fresh.setCamera(Vec3f(0, 0, 0), Vec3f(0, 1, 0), Vec3f(0, 0, 1), 1, 100, 60, aspect);
    EXPECT_TRUE(allFinite(fresh.viewProj()));
    EXPECT_TRUE(allFinite(fresh.screenMatrix()));

    RenderInfo info;
    info.setScreen(800, 0, 1.0f);
    EXPECT_EQ(info.screenHeight(), 1);
    EXPECT_TRUE(allFinite(info.screenMatrix()));
    EXPECT_TRUE(std::isfinite(info.aspectFactors()[1]));
    EXPECT_NEAR(info.aspectFactors()[1], 1.0f / 800.0f, 1e-9f);
}

TEST(RenderInfo, DefaultsOfAFreshRecord) {
    RenderInfo info;
    EXPECT_EQ(info.glContext(), nullptr);
    EXPECT_EQ(info.fileMask, 0x1fffffu);
    EXPECT_EQ(info.lightColor().x, 1.0f);
    EXPECT_EQ(info.lightPos().x, 0.0f);
    EXPECT_FALSE(info.frustumReady);
    EXPECT_EQ(info.lightCount(false), 0);
    EXPECT_EQ(info.lightCount(true), 0);
}

TEST(RenderInfo, LightListsAreSeparateAndSharedByCopies) {
    RenderInfo info;
    RefPtr<Light> a(new Light()), b(new Light()), c(new Light());
    a->position = Vec3f(1, 2, 3);
    a->color = Vec3f(0.5f, 0, 0);
    b->position = Vec3f(4, 5, 6);
    b->strength = 0.25f;
    c->position = Vec3f(7, 8, 9);
    info.addLight(a, false);
    info.addLight(b, false);
    info.addLight(c, true);
    EXPECT_EQ(info.lightCount(false), 2);
    EXPECT_EQ(info.lightCount(true), 1);

    Vec3f positions[2], colors[2];
    float strengths[2];
    info.getLightPositions(positions, false);
    info.getLightColors(colors, false);
    info.getLightStrengths(strengths, false);
    EXPECT_EQ(positions[1].z, 6.0f);
    EXPECT_EQ(colors[0].x, 0.5f);
    EXPECT_EQ(strengths[0], 1.0f);
    EXPECT_EQ(strengths[1], 0.25f);

    {
        RenderInfo copy(info);
        EXPECT_EQ(a.useCount(), 3);
        copy.lights(true).clear();
        EXPECT_EQ(info.lightCount(true), 1);
    }
    EXPECT_EQ(a.useCount(), 2);
    EXPECT_EQ(c.useCount(), 2);
}

}  // namespace
