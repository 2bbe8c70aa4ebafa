// HUD pictures and bars without GL: attributes converted to texture units,
// the meshes of plain, centred and bar quads, and the frames' nine patches.
#include "DashQuad.h"

#include <gtest/gtest.h>

#include "DashNinePatch.h"
#include "HudTestSupport.h"
#include "QuadBatch.h"

namespace {

// Pixel attributes are divided by textureSize, 1024 x 1024 unless given, so uvArea 512 becomes a
// UV width of 0.5. deSerialize must return 0 for the quad to be usable.
RefPtr<DashQuad> readQuad(const char* xml, Vec2f textureSize = Vec2f(1024, 1024)) {
    RefPtr<DashQuad> q(new DashQuad(RefPtr<QuadShader>(), RefPtr<Texture>()));
    hudtest::ElementReader r(xml, "DashQuad");
    EXPECT_TRUE(r.entered);
    EXPECT_EQ(q->deSerialize(r.visitor, textureSize), 0);
    return q;
}

// Corners x0, y0 (vertex 0) and x1, y1 (vertex 2) of a batch.
void expectCorners(const RefPtr<QuadBatch>& b, float x0, float y0, float x1, float y1, float u0, float v0, float u1,
                   float v1) {
    ASSERT_TRUE(b);
    ASSERT_EQ(b->vertexCount(), 4);
    const float* tl = b->vertex(0);
    const float* br = b->vertex(2);
    EXPECT_NEAR(tl[0], x0, 1e-5f);
    EXPECT_NEAR(tl[1], y0, 1e-5f);
    EXPECT_NEAR(br[0], x1, 1e-5f);
    EXPECT_NEAR(br[1], y1, 1e-5f);
    EXPECT_NEAR(tl[3], u0, 1e-6f);
    EXPECT_NEAR(tl[4], v0, 1e-6f);
    EXPECT_NEAR(br[3], u1, 1e-6f);
    EXPECT_NEAR(br[4], v1, 1e-6f);
    const uint16_t idx[6] = {0, 2, 1, 0, 3, 2};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(b->indices[i], idx[i]);
}

TEST(DashQuad, LocationInHudPixels) {
    RefPtr<DashQuad> q = readQuad("<DashQuad name='dial' uvOrigin='0 0' uvArea='512 256' dashLocation='512 0'/>");
    // The location 512 maps to x = -1 + 0.86 x 512/1024 = -0.57, and y 0 stays at the top edge, 1.
    q->layout(1024, 768);
    EXPECT_EQ(q->getName(), "dial");
    EXPECT_NEAR(q->screenPosition.x, -0.57f, 1e-6f);
    EXPECT_NEAR(q->screenPosition.y, 1.0f, 1e-6f);
    // Hangs below and right of its location: 0.43 wide, 0.43 x 0.5 x 4/3 high.
    expectCorners(q->mesh, 0, 0, 0.43f, -0.43f * 0.5f * 4 / 3.0f, 0, 0, 0.5f, 0.25f);
    EXPECT_FALSE(q->leftCap);
    // Location lower on a wider screen: y scales with the aspect.
    RefPtr<DashQuad> low = readQuad("<DashQuad dashLocation='0 256'/>");
    // On 2048 x 1024 the aspect of 2 doubles the drop: 0.86 x 256/1024 x 2 = 0.43 below the top.
    low->layout(2048, 1024);
    EXPECT_NEAR(low->screenPosition.y, 1.0f - 0.86f * 0.25f * 2.0f, 1e-6f);
}

TEST(DashQuad, CentredOnItsLocation) {
    // With 'Center' the mesh is centred on the origin. w = 0.86 x 100/1024 ≈ 0.084, giving
    // half-extents of 0.042 and 0.056 on 4:3. The UVs span 100..200 and 200..300 pixels of the
    // 1024 texture.
    RefPtr<DashQuad> q = readQuad("<DashQuad geoOrigin='Center' uvOrigin='100 200' uvArea='100 100'/>");
    q->layout(1024, 768);
    EXPECT_EQ(q->centred, 1);
    float w = 0.86f * 100 / 1024;
    float h = w * 4 / 3.0f;
    EXPECT_NEAR(w / 2, 0.042f, 1e-3f);
    EXPECT_NEAR(h / 2, 0.056f, 1e-3f);
    expectCorners(q->mesh, -w / 2, h / 2, w / 2, -h / 2, 100 / 1024.0f, 200 / 1024.0f, 200 / 1024.0f, 300 / 1024.0f);
    // Any other word hangs from the corner.
    EXPECT_EQ(readQuad("<DashQuad geoOrigin='center'/>")->centred, 0);
}

TEST(DashQuad, BarWithCapsSamplesTheCoreInTheMiddle) {
    // A 60-pixel area with a 20-pixel core leaves two 20-pixel caps. The core samples u 120..140
    // of the 1000-pixel texture (origin 0.12, width 0.02), and each cap is 0.02 by 0.01.
    RefPtr<DashQuad> q = readQuad("<DashQuad uvOrigin='100 0' uvArea='60 10' uvBarCore='20'/>", Vec2f(1000, 1000));
    EXPECT_TRUE(q->isBar);
    EXPECT_NEAR(q->uvOrigin.x, 0.12f, 1e-6f);
    EXPECT_NEAR(q->uvArea.x, 0.02f, 1e-6f);
    EXPECT_NEAR(q->capSize.x, 0.02f, 1e-6f);
    EXPECT_NEAR(q->capSize.y, 0.01f, 1e-6f);
    q->layout(1000, 1000);
    // On a square screen the core is 0.86 x 0.02 = 0.0172 wide and half as high, 10 pixels over
    // 20. The left cap lies left of the origin over u 0.10..0.12; the right cap's mesh spans 0..w
    // over u 0.14..0.16.
    float w = 0.86f * 0.02f;
    EXPECT_NEAR(q->coreWidth, w, 1e-6f);
    expectCorners(q->mesh, 0, 0, w, -w * 0.5f, 0.12f, 0, 0.14f, 0.01f);
    expectCorners(q->leftCap, -w, 0, 0, -w * 0.5f, 0.10f, 0, 0.12f, 0.01f);
    expectCorners(q->rightCap, 0, 0, w, -w * 0.5f, 0.14f, 0, 0.16f, 0.01f);
}

TEST(DashQuad, LayoutReplacesTheMeshesAndTheTransform) {
    RefPtr<DashQuad> q = readQuad("<DashQuad uvArea='10 10'/>");
    q->setTransform(Mat4f::scaling(Vec3f(2, 2, 2)));  // nothing built yet: no effect
    q->layout(100, 100);
    RefPtr<QuadBatch> first = q->mesh;
    // After layout the mesh exists and takes the scaling, read back as transform[0] = 2.
    q->setTransform(Mat4f::scaling(Vec3f(2, 2, 2)));
    EXPECT_EQ(first->transform[0], 2.0f);
    // A second layout builds a new batch, so the scaling set earlier is gone and the transform is
    // back to identity.
    q->layout(100, 100);
    EXPECT_NE(q->mesh.get(), first.get());
    EXPECT_EQ(q->mesh->transform[0], 1.0f);
}

RefPtr<DashNinePatch> readPatch(const char* xml) {
    RefPtr<DashNinePatch> p(new DashNinePatch());
    hudtest::ElementReader r(xml, "DashNinePatch");
    EXPECT_TRUE(r.entered);
    EXPECT_EQ(
        p->deSerialize(nullptr, nullptr, nullptr, r.visitor, RefPtr<QuadShader>(), RefPtr<Texture>(), Vec2f(300, 300)),
        0);
    return p;
}

TEST(DashNinePatch, CornersKeepTheirSizeAndCellsSampleThirds) {
    RefPtr<DashNinePatch> p = readPatch("<DashNinePatch name='frame' uvOrigin='30 60' uvArea='30 30'/>");
    EXPECT_EQ(p->getName(), "frame");
    // layout returns true when it builds. A 30-pixel area on a 300-pixel texture gives cells of 10
    // pixels.
    ASSERT_TRUE(p->layout(0.5f, 0.3f, 1024, 768));
    ASSERT_TRUE(p->batch);
    // The batch holds 16 vertices of 20 bytes (five floats each) and 9 cells x 6 indices x 2 bytes
    // = 108 bytes of indices.
    ASSERT_EQ(p->batch->vertexBytes, 320);
    ASSERT_EQ(p->batch->indexBytes, 108);
    // The corners stay 0.014 wide and 0.014 x 4/3 high at any patch size; only the middle row and
    // column stretch.
    const float xs[4] = {0, 0.014f, 0.5f - 0.014f, 0.5f};
    const float ys[4] = {0, 0.014f * 4 / 3.0f, 0.3f - 0.014f * 4 / 3.0f, 0.3f};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            SCOPED_TRACE(4 * i + j);
            const float* v = p->batch->vertex(4 * i + j);
            EXPECT_NEAR(v[0], xs[j], 1e-6f);
            EXPECT_NEAR(v[1], ys[i], 1e-6f);
            // Cells of 10 pixels; row 0 (bottom) samples the bottom of the area.
            EXPECT_NEAR(v[3], (30 + 10 * j) / 300.0f, 1e-6f);
            EXPECT_NEAR(v[4], (60 + 10 * (3 - i)) / 300.0f, 1e-6f);
        }
    // The centre cell, fifth of nine, fills indices 24..29 over vertices 5, 6, 10 and 9. The last
    // index, 53, is vertex 14.
    const uint16_t centre[6] = {5, 6, 10, 5, 10, 9};
    for (int k = 0; k < 6; ++k) EXPECT_EQ(p->batch->indices[24 + k], centre[k]);
    EXPECT_EQ(p->batch->indices[53], 14);
}

TEST(DashNinePatch, RebuildsOnlyOnChange) {
    RefPtr<DashNinePatch> p = readPatch("<DashNinePatch uvArea='30 30'/>");
    struct Step {
        const char* name;
        float w, h;
        int sw, sh;
        bool rebuilt;
    };
    // A rebuild happens only when the width, the height or the screen changes. getWidth follows
    // the requested width even when no rebuild happens, and builds counts the rebuilds.
    const Step steps[] = {{"first build", 0.5f, 0.3f, 1024, 768, true},
                          {"same size and screen", 0.5f, 0.3f, 1024, 768, false},
                          {"another screen", 0.5f, 0.3f, 800, 600, true},
                          {"another height", 0.5f, 0.31f, 800, 600, true},
                          {"same again", 0.5f, 0.31f, 800, 600, false}};
    int builds = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        EXPECT_EQ(p->layout(s.w, s.h, s.sw, s.sh), s.rebuilt);
        builds += s.rebuilt;
        EXPECT_EQ(p->builds, builds);
        EXPECT_EQ(p->getWidth(), s.w);
    }
    // A first build of a zero size builds too.
    RefPtr<DashNinePatch> zero = readPatch("<DashNinePatch/>");
    // With no earlier build to compare against, even a zero size counts as a change.
    EXPECT_TRUE(zero->layout(0, 0, 0, 0));
}

}  // namespace
