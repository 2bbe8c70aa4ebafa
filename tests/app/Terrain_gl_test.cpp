// The terrain's renderers on real Mesa contexts, with the main package's
// programs: geo levels 4 to 6 drawn as the wire grid, flat-shaded and
// shaded, seen from straight above. The grid shows lines with dark cells
// between them; the shaded terrain covers the view, and flat-shaded its
// flattened centre is one even tone while the fractal relief around it is
// not. (The tessellated renderer's facets follow its coarser tessellation
// at that distance, so the centre check is the patch mesh's.) A
// tessellation level without a distance table row is logged once.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "GLContextFixture.h"
#include "Graphics/FractalHeightfield.h"
#include "Graphics/TerrainShaderSet.h"
#include "Graphics/TerrainTessellated.h"
#include "Graphics/TerrainXL.h"
#include "TestSupport.h"
#include "gl/GLFunctions.h"
#include "graphics/RenderInfo.h"

namespace {

const int kSide = 64;

class TerrainDraw : public kvtest::GLContextFixture {
protected:
    void SetUp() override {
        kvtest::GLContextFixture::SetUp();
        if (HasFatalFailure()) return;
        resizeFramebuffer(kSide, kSide);
        for (const char* name : {"terrain_grid", "terrain_flat", "terrain_simple", "terrain_xl", "terrain_xl_shadow",
                                 "terrain_tess_grid", "terrain_tess_flat", "terrain_tess", "terrain_tess_shadow"}) {
            for (const char* stage : {".vert", ".tcs", ".tes", ".frag"}) {
                const std::string file = std::string(name) + stage;
                const std::string text = kvtest::mainPackageFile("shaders/" + file);
                if (!text.empty()) system.add(("shaders/" + file).c_str(), text);
            }
        }
        tessellated = context->capabilities().tessellation;
        if (tessellated)
            tessShaders = RefPtr<TerrainTessShaderSet>(TerrainTessShaderSet::create(&system, context.get()));
        else
            xlShaders = RefPtr<TerrainShaderSet>(TerrainShaderSet::create(&system, context.get()));
        info.setGLContext(context.get());
        info.setScreen(kSide, kSide, 1);
        lookFrom(150.0f);
        info.setLightPos(Vec3f(0, -1000, 0));
        info.setAmbientColor(Vec3f(0.3f, 0.3f, 0.35f));
        info.setLightFactors(Vec3f(0.0f, 0.0f, 0.0f));
    }
    void TearDown() override {
        xl.reset();
        tess.reset();
        fractal.heightfield.reset();
        xlShaders = RefPtr<TerrainShaderSet>();
        tessShaders = RefPtr<TerrainTessShaderSet>();
        kvtest::GLContextFixture::TearDown();
    }

    // Builds and uploads level L in the context's renderer.
    void build(int level, int mode) {
        // The renderer of the previous level goes before its heights.
        tess.reset();
        xl.reset();
        ASSERT_EQ(fractal.buildLevel(level), 0);
        Heightfield* h = fractal.heightfield.get();
        if (tessellated) {
            tess.reset(new TerrainTessellated(context.get(), tessShaders, 1 << level));
            ASSERT_TRUE(tess->setHeightfield(context.get(), h));
            tess->setMode(mode);
            while (tess->upload(context.get()) != 2) {
            }
        } else {
            xl.reset(new TerrainXL(xlShaders, context.get()));
            xl->setMode(mode);
            xl->flat = mode == 2;
            xl->setHeightfield(h);
            ASSERT_TRUE(xl->allocatePatches(context.get()));
            ASSERT_TRUE(xl->build());
            while (xl->upload(context.get()) != 2) {
            }
        }
    }
    // Straight down from that height: from 150 the whole terrain (+-75
    // units) spans about 43 of the 64 pixels, from 40 about 46 units.
    void lookFrom(float height) {
        info.setCamera(Vec3f(0, 0, height), Vec3f(0, 0, -1), Vec3f(0, 1, 0), 1.0f, 500.0f, 60.0f, 1.0f);
    }
    void clear() {
        gl.ClearColor(0, 0, 0, 1);
        gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    void drawGrid() {
        clear();
        if (tess)
            tess->drawGrid(info, Vec3f(1.0f, 1.0f, 1.0f), 1.0f, 0.0f, 1.0f);
        else
            xl->drawGrid(info, Vec3f(1.0f, 1.0f, 1.0f), 1.0f, 0.0f, 1.0f);
    }
    void drawSolid() {
        clear();
        if (tess)
            tess->draw(info, Vec3f(0.35f, 0.35f, 0.35f), 1.0f, 0.0f, 1.0f, 1.0f);
        else
            xl->draw(info, Vec3f(0.35f, 0.35f, 0.35f), 1.0f, 1.0f, 0.0f, 1.0f);
    }
    static int brightness(uint32_t rgba) {
        return int(rgba >> 24) + int((rgba >> 16) & 0xff) + int((rgba >> 8) & 0xff);
    }
    // The spread of brightness over a square of pixels around (cx, cy).
    int spread(int cx, int cy, int half) {
        int lo = 1 << 20, hi = -1;
        for (int y = cy - half; y <= cy + half; ++y)
            for (int x = cx - half; x <= cx + half; ++x) {
                const int b = brightness(pixel(x, y));
                lo = std::min(lo, b);
                hi = std::max(hi, b);
            }
        return hi - lo;
    }

    bool tessellated = false;
    RefPtr<TerrainShaderSet> xlShaders;
    RefPtr<TerrainTessShaderSet> tessShaders;
    std::unique_ptr<TerrainXL> xl;
    std::unique_ptr<TerrainTessellated> tess;
    FractalHeightfield fractal;
    RenderInfo info;
};

TEST_F(TerrainDraw, GridShowsLinesWithDarkCells) {
    for (int level : {4, 5, 6}) {
        SCOPED_TRACE(level);
        build(level, 2);
        lookFrom(25.0f);
        drawGrid();
        int lit = 0, dark = 0;
        for (int y = 4; y < kSide - 4; ++y)
            for (int x = 4; x < kSide - 4; ++x) (brightness(pixel(x, y)) > 60 ? lit : dark)++;
        EXPECT_GT(lit, 100) << "no lines";
        EXPECT_GT(dark, 100) << "no cells between the lines";
    }
}

TEST_F(TerrainDraw, ShadedTerrainCoversTheViewWithAnEvenFlattenedCentre) {
    const struct {
        const char* name;
        int mode;
    } cases[] = {{"flat", 2}, {"shaded", 4}};
    for (const auto& c : cases) {
        for (int level : {4, 5, 6}) {
            SCOPED_TRACE(std::string(c.name) + " level " + std::to_string(level));
            build(level, c.mode);
            lookFrom(150.0f);
            drawSolid();
            // The terrain spans +-75 units, about 43 of the 64 pixels.
            for (int p : {16, 32, 47}) {
                EXPECT_GT(brightness(pixel(p, 32)), 20) << p;
                EXPECT_GT(brightness(pixel(32, p)), 20) << p;
            }
            EXPECT_EQ(brightness(pixel(2, 2)), 0);
            if (level == 6 && c.mode == 2 && !tessellated) {
                // Closer: the flattened disc (5 units around the centre)
                // is one tone; the relief 15 units out is not.
                lookFrom(40.0f);
                drawSolid();
                const int centre = spread(32, 32, 1);
                int relief = 0;
                for (int p : {9, 55}) relief = std::max({relief, spread(p, p, 1), spread(p, 64 - p, 1)});
                EXPECT_LT(centre, 12);
                EXPECT_GT(relief, centre + 10);
            }
        }
    }
}

// A tessellation level without a distance table row (levels 1 to 3 give
// level 0) is logged once, not at every draw; the levels the run shows
// (4 to 9) all have rows and log nothing.
TEST_F(TerrainDraw, AMissingTableRowIsLoggedOnceNotEveryFrame) {
    if (!tessellated) GTEST_SKIP() << "needs tessellation";
    const std::string line = "No tessellation values defined for Max Tessellation";
    const struct {
        const char* name;
        int level;
        size_t lines;
    } cases[] = {{"level 3, no row", 3, 1}, {"level 5", 5, 0}, {"level 8", 8, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        build(c.level, 4);
        kvtest::StderrCapture log;
        for (int frame = 0; frame < 5; ++frame) {
            drawGrid();
            drawSolid();
        }
        const std::string text = log.text();
        size_t found = 0;
        for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++found;
        EXPECT_EQ(found, c.lines) << text;
        EXPECT_GT(brightness(pixel(32, 32)), 20) << "the terrain is drawn";
    }
}

}  // namespace
