// The fractal terrain without a real GL: the generator and the heights, the
// height texture's texels and slices, the patch mesh and its upload chunks,
// the tessellation table rows of the shipped levels, the level sequence and
// its messages on a synchronous worker (two requests before a level stands,
// two twins on one terrain), refused and
// failed levels, one draw per pass while the terrain re-files itself, and
// frames that keep animating while a job is held (TerrainThreads, also run
// under ThreadSanitizer).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <future>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "DeferredTestObjects.h"
#include "FakeGLContextFixture.h"
#include "FakeGLPrograms.h"
#include "Graphics/FractalHeightfield.h"
#include "Graphics/Heightfield.h"
#include "Graphics/Terrain.h"
#include "Graphics/TerrainLogic.h"
#include "Graphics/TerrainTessellated.h"
#include "Graphics/TerrainXL.h"
#include "Logic/LogicEngine.h"
#include "Logic/MessageArgs.h"
#include "Logic/MessageBoard.h"
#include "Logic/MessageObserver.h"
#include "TestSupport.h"
#include "core/Job.h"
#include "core/QuickXmlTreeVisitor.h"
#include "core/WorkerThread.h"
#include "graphics/Camera.h"
#include "graphics/CameraLogic.h"
#include "graphics/GraphicsEngine.h"
#include "graphics/RenderInfo.h"
#include "platform/linux/LinuxSystem.h"
#include "system/PackageIndex.h"
#include "system/Resource.h"

namespace {

using kvtest::FakeGL;
using kvtest::StderrCapture;

// ---------------------------------------------------------------------------
// Generator and heights

// The generator's step on a word of the test's own.
float nextSigned(uint32_t& seed) {
    seed = seed * 1103515245u + 12345u;
    return 1.0f - 2.0f * float((seed >> 16) & 0x7FFF) / 32767.0f;
}

TEST(FractalHeightfield, PassesDrawPerPointAndQuarterTheSecondPass) {
    FractalHeightfield f;
    EXPECT_EQ(f.create(4), -1);
    ASSERT_EQ(f.create(5), 0);
    f.zeroEdges();
    f.generate(345234);
    const Heightfield& h = *f.heightfield;
    uint32_t seed = 345234;
    float r[9];
    for (float& v : r) v = nextSigned(seed);
    // Pass 0: the centre from four zero corners with the full factor; its
    // four edge points are on the rim and keep 0 but still draw.
    EXPECT_FLOAT_EQ(h.at(2, 2), -r[0]);
    // Pass 1 (factor 1/4): the first centre, after the five draws of pass 0.
    EXPECT_FLOAT_EQ(h.at(1, 1), 0.25f * h.at(2, 2) - r[5] * 0.25f);
    EXPECT_FLOAT_EQ(h.at(3, 3), 0.25f * h.at(2, 2) - r[8] * 0.25f);
}

TEST(FractalHeightfield, RimIsZeroEveryPointIsSetAndEveryRunIsTheSame) {
    for (int level : {1, 4, 6}) {
        SCOPED_TRACE(level);
        FractalHeightfield a, b;
        a.create((1u << level) + 1);
        a.zeroEdges();
        a.generate(345234);
        b.create((1u << level) + 1);
        b.zeroEdges();
        b.generate(345234);
        const Heightfield& h = *a.heightfield;
        const uint32_t n = h.res;
        for (uint32_t i = 0; i < n; ++i) {
            EXPECT_EQ(h.at(i, 0), 0.0f);
            EXPECT_EQ(h.at(i, n - 1), 0.0f);
            EXPECT_EQ(h.at(0, i), 0.0f);
            EXPECT_EQ(h.at(n - 1, i), 0.0f);
        }
        for (uint32_t k = 0; k < n * n; ++k) {
            ASSERT_NE(h.heights[k], FractalHeightfield::kUnset) << k;
            ASSERT_EQ(h.heights[k], b.heightfield->heights[k]) << k;
        }
    }
}

TEST(FractalHeightfield, LevelRecipeFlattensTheCentreAndRaisesTheRing) {
    FractalHeightfield f;
    ASSERT_EQ(f.buildLevel(6), 0);
    const Heightfield& h = *f.heightfield;
    EXPECT_EQ(h.res, 65u);
    EXPECT_EQ(h.size, 150.0f);
    EXPECT_EQ(h.heightScale, 50.0f);
    // The flattened centre is the disc's mean; the ring adds up to 10 world
    // units halfway between distances 100 and 200 (36.5 cells from the
    // centre along an axis).
    FractalHeightfield bare;
    bare.create(65);
    bare.heightfield->size = 150.0f;
    bare.heightfield->heightScale = 50.0f;
    bare.zeroEdges();
    bare.generate(345234);
    const double ring = h.discDistance(32, 56, 0, 0);
    EXPECT_GT(ring, 100.0);
    EXPECT_LT(ring, 200.0);
    EXPECT_GT(h.at(56, 32) - bare.heightfield->at(56, 32), 0.0f);
    double inside = 0;
    int count = 0;
    for (uint32_t i = 0; i < 65; ++i)
        for (uint32_t j = 0; j < 65; ++j)
            if (h.discDistance(i, j, 0, 0) < 10.0) {
                inside += std::fabs(h.at(j, i) - h.at(32, 32));
                ++count;
            }
    ASSERT_GT(count, 0);
    EXPECT_LT(inside / count, 0.05);
}

// The height on the mesh triangles of the patch mesh, which split each cell
// from (x + 1, y) to (x, y + 1).
float meshHeight(const Heightfield& h, uint32_t x0, uint32_t y0, float a, float b) {
    auto H = [&](uint32_t c, uint32_t r) { return h.at(c, r) * h.heightScale; };
    if (a + b <= 1.0f) return H(x0, y0) + a * (H(x0 + 1, y0) - H(x0, y0)) + b * (H(x0, y0 + 1) - H(x0, y0));
    return H(x0 + 1, y0 + 1) + (1 - a) * (H(x0, y0 + 1) - H(x0 + 1, y0 + 1)) +
           (1 - b) * (H(x0 + 1, y0) - H(x0 + 1, y0 + 1));
}

TEST(Heightfield, HeightAtLiesOnTheMeshTrianglesAndOnGridLines) {
    FractalHeightfield f;
    ASSERT_EQ(f.buildLevel(5), 0);
    const Heightfield& h = *f.heightfield;
    const float cell = h.size / float(h.res - 2);
    auto world = [&](float g) { return g * cell - h.size / 2; };
    const struct {
        const char* name;
        float a, b;
    } cases[] = {{"lower triangle", 0.3f, 0.2f}, {"upper triangle", 0.7f, 0.6f}, {"on a column", 0.0f, 0.4f},
                 {"on a row", 0.6f, 0.0f},       {"on a vertex", 0.0f, 0.0f},    {"on the diagonal", 0.5f, 0.5f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (uint32_t y0 : {0u, 7u, 20u}) {
            for (uint32_t x0 : {3u, 16u, 29u}) {
                const float got = h.heightAt(world(float(x0) + c.a), world(float(y0) + c.b));
                ASSERT_TRUE(std::isfinite(got));
                EXPECT_NEAR(got, meshHeight(h, x0, y0, c.a, c.b), 2e-3f) << x0 << "," << y0;
            }
        }
    }
}

TEST(Heightfield, CornersOutsideTheGridCountZeroNotTheNextRow) {
    Heightfield h;
    ASSERT_EQ(h.init(5, 3.0f, 1.0f), 0);
    for (uint32_t k = 0; k < 25; ++k) h.heights[k] = 0.0f;
    // Column 5 of rows 1 and 2 would read column 0 of rows 2 and 3.
    h.at(0, 2) = 7.0f;
    h.at(0, 3) = 7.0f;
    // g = 3: grid x 4.5 lies in the cell from column 4 to column 5.
    const float x = (4.5f / 3.0f - 0.5f) * 3.0f, y = (1.5f / 3.0f - 0.5f) * 3.0f;
    EXPECT_EQ(h.heightAt(x, y), 0.0f);
    EXPECT_EQ(h.heightAt(-100.0f, 100.0f), 0.0f);
}

TEST(Heightfield, DiscWithoutCellsChangesNothing) {
    FractalHeightfield f;
    ASSERT_EQ(f.buildLevel(3), 0);
    std::vector<float> before(f.heightfield->heights, f.heightfield->heights + 81);
    f.heightfield->flattenDisc(0.001f, 1.0f, 1.0f);
    EXPECT_EQ(std::vector<float>(f.heightfield->heights, f.heightfield->heights + 81), before);
}

// The forest level's camera circles over the last terrain level (geo level
// 9). A camera that dips below the ground sees the terrain's back faces:
// the ground tears into ribbons with holes and the grass hangs upside down.
// Every circle of the shipped level script from the forest's first state
// to its end, and every blend into one from the circle before it (started
// at several points of the turn, as the state timings vary), keeps the eye
// above the highest ground within reach of its near plane.
TEST(Heightfield, ShippedForestLevelCameraStaysAboveTheGroundAllRound) {
    LinuxSystem shipped;
    shipped.addResourcePackage("world", KV_MAIN_PACKAGE);
    RefPtr<Resource> r = shipped.getResource("world", "scenes/levels.xml");
    ASSERT_TRUE(r);
    const std::string text(reinterpret_cast<const char*>(r->getData()), size_t(r->getSize()));
    // The quoted argument of the message at a position of the text.
    auto argument = [&text](const char* message, size_t at) {
        at += std::strlen(message) + 2;
        return String(text.substr(at, text.find('\'', at) - at).c_str());
    };
    auto number = [](const HashMap<String, String>& args, const char* key) {
        return float(std::strtod(args.get(String(key)).c_str(), nullptr));
    };
    const size_t setupAt = text.find("Camera:Setup,'");
    ASSERT_NE(setupAt, std::string::npos);
    RefPtr<HashMap<String, String>> lens = parseKeyValues(argument("Camera:Setup", setupAt));
    const size_t first = text.find("<State name=\"forest500\">");
    const size_t end = text.find("<State name=\"forest-complete\">");
    ASSERT_NE(first, std::string::npos);
    ASSERT_NE(end, std::string::npos);
    // The circle shown when the level starts, then the level's own.
    std::vector<RefPtr<HashMap<String, String>>> circles;
    const char* const kCircle = "Camera:CircleAround";
    size_t before = text.rfind(std::string(kCircle) + ",'", first);
    ASSERT_NE(before, std::string::npos);
    circles.push_back(parseKeyValues(argument(kCircle, before)));
    for (size_t at = text.find(std::string(kCircle) + ",'", first); at < end;
         at = text.find(std::string(kCircle) + ",'", at + 1))
        circles.push_back(parseKeyValues(argument(kCircle, at)));
    ASSERT_GE(circles.size(), 2u) << "the forest level sets no circle of its own";

    FractalHeightfield f;
    ASSERT_EQ(f.buildLevel(9), 0);
    const Heightfield& ground = *f.heightfield;
    // The near plane reaches about 1.6 units from the eye at this lens; the
    // eye keeps 1.5 units over the highest ground within 2 units around.
    const float kReach = 2.0f, kClearance = 1.5f;
    auto highest = [&ground, kReach](float x, float y) {
        float h = ground.heightAt(x, y);
        for (int k = 0; k < 8; ++k) {
            const float a = float(k) * 3.14159265f / 4.0f;
            h = std::max(h, ground.heightAt(x + kReach * std::cos(a), y + kReach * std::sin(a)));
        }
        return h;
    };
    auto circleAround = [&number](Camera& camera, const HashMap<String, String>& c) {
        camera.circleAround(CameraLogic::parseVector(c.get(String("Point"))), Vec3f(0, 0, 1), number(c, "Distance"),
                            number(c, "Altitude"), number(c, "Speed"), -1.0f);
    };
    const int kPhases = 24;
    const float dt = 1.0f / 240.0f;
    for (size_t i = 1; i < circles.size(); ++i) {
        const HashMap<String, String>& from = *circles[i - 1];
        const HashMap<String, String>& to = *circles[i];
        const float speed = number(to, "Speed");
        ASSERT_GT(speed, 0.0f);
        // The blend, then one whole turn (the circle turns by twice the
        // angle).
        const float span = 3.0f + 3.14159265f / speed + 0.5f;
        for (int phase = 0; phase < kPhases; ++phase) {
            SCOPED_TRACE(::testing::Message() << "circle " << i << " started at phase " << phase);
            Camera camera;
            camera.setup(number(*lens, "Fovy"), number(*lens, "Near"), number(*lens, "Far"));
            circleAround(camera, from);
            camera.animate(3.14159265f / number(from, "Speed") * float(phase) / float(kPhases));
            circleAround(camera, to);
            float worst = 1e9f;
            Vec3f worstAt;
            for (float t = 0.0f; t < span; t += dt) {
                camera.animate(dt);
                const Vec3f& eye = camera.currentSetup.position;
                const float above = eye.z - highest(eye.x, eye.y);
                if (above < worst) {
                    worst = above;
                    worstAt = eye;
                }
            }
            EXPECT_GE(worst, kClearance) << "eye at " << worstAt.x << ", " << worstAt.y << ", " << worstAt.z;
        }
    }
}

// Every camera circle of the shipped level script turns slowly enough to
// watch: the eye goes round its centre in no less than 20 seconds. The
// circle's angle runs at its speed per second and the view turns by twice
// that angle, so a speed of a few units spins the view more than once a
// second and the scene whirls past.
TEST(Heightfield, ShippedCameraCirclesTurnSlowlyEnoughToWatch) {
    LinuxSystem shipped;
    shipped.addResourcePackage("world", KV_MAIN_PACKAGE);
    RefPtr<Resource> r = shipped.getResource("world", "scenes/levels.xml");
    ASSERT_TRUE(r);
    const std::string text(reinterpret_cast<const char*>(r->getData()), size_t(r->getSize()));
    const std::regex circle("Camera:(CircleAround|CirclePlanetSurface),'([^']*)'");
    const float kShortestTurn = 20.0f, kPi = 3.14159265f;
    int seen = 0;
    for (std::sregex_iterator m(text.begin(), text.end(), circle), none; m != none; ++m) {
        const std::string args = (*m)[2].str();
        SCOPED_TRACE(args);
        ++seen;
        RefPtr<HashMap<String, String>> c = parseKeyValues(String(args.c_str()));
        ASSERT_TRUE(c->contains(String("Speed")));
        const float speed = float(std::strtod(c->get(String("Speed")).c_str(), nullptr));
        EXPECT_GT(speed, 0.0f);
        // Follow the eye round a plain circle at this speed for two seconds
        // and add up how far it went about the centre.
        Camera camera;
        camera.setup(60.0f, 1.0f, 1000.0f);
        camera.circleAround(Vec3f(0, 0, 0), Vec3f(0, 0, 1), 10.0f, 20.0f, speed, -1.0f);
        const float dt = 1.0f / 240.0f, span = 2.0f;
        camera.animate(dt);
        float last = std::atan2(camera.currentSetup.position.y, camera.currentSetup.position.x), turned = 0.0f;
        for (float t = 0.0f; t < span; t += dt) {
            camera.animate(dt);
            const float now = std::atan2(camera.currentSetup.position.y, camera.currentSetup.position.x);
            float step = now - last;
            if (step > kPi) step -= 2.0f * kPi;
            if (step < -kPi) step += 2.0f * kPi;
            turned += std::fabs(step);
            last = now;
        }
        const float turnsPerSecond = turned / (2.0f * kPi) / span;
        EXPECT_LE(turnsPerSecond, 1.0f / kShortestTurn) << "one turn in " << 1.0f / turnsPerSecond << " s";
    }
    EXPECT_GT(seen, 0) << "the level script sets no camera circle";
}

// ---------------------------------------------------------------------------
// Height texture and patch mesh on the recording fake GL

class TerrainGeometryFake : public kvtest::FakeGLContextFixture {
protected:
    void SetUp() override {
        FakeGL::install();
        kvtest::acceptEveryProgram();
        kvtest::FakeGLContextFixture::SetUp();
    }
};

TEST_F(TerrainGeometryFake, TexelsPackNormalAndHeightAndGoUpInSlicesOf16Rows) {
    FractalHeightfield f;
    ASSERT_EQ(f.buildLevel(9), 0);
    Heightfield& h = *f.heightfield;
    RefPtr<HeightfieldTexture> t = h.createTexture(context.get());
    ASSERT_TRUE(t);
    EXPECT_EQ(t->dim, 512);
    for (uint32_t i : {0u, 200u, 511u}) {
        for (uint32_t j : {0u, 77u, 300u}) {
            const uint8_t* texel = h.uploadBuffer + 4 * (j + i * 512);
            const Vec3f n = h.get_normal(j, i);
            EXPECT_EQ(texel[0], uint8_t(int((double(n.x) + 1) * 0.5 * 255)));
            EXPECT_EQ(texel[1], uint8_t(int((double(n.y) + 1) * 0.5 * 255)));
            const int v = texel[2] * 256 + texel[3];
            EXPECT_NEAR(v / 65536.0 * 2.0 - 1.0 + 0.004, h.at(j, i), 1e-4);
        }
    }
    fake().clearCalls();
    int calls = 0;
    while (h.uploadTexture(context.get()) > 0) ++calls;
    EXPECT_EQ(calls + 1, 32);
    EXPECT_EQ(h.uploadBuffer, nullptr);
    const auto slices = fake().callsStartingWith("glTexSubImage2D");
    ASSERT_EQ(slices.size(), 32u);
    EXPECT_EQ(slices[1].rfind("glTexSubImage2D(3553, 0, 0, 16, 512, 16, 6408, 5121, ", 0), 0u) << slices[1];
    StderrCapture log;
    EXPECT_EQ(h.uploadTexture(context.get()), 0);
    EXPECT_NE(log.text().find("Heightfield::uploadTexture upload is already completed!"), std::string::npos);
}

struct XLBuild {
    FractalHeightfield fractal;
    std::unique_ptr<TerrainXL> xl;
};

std::unique_ptr<XLBuild> buildXL(GLContext* context, int level, int mode, int vertexLimit) {
    std::unique_ptr<XLBuild> b(new XLBuild());
    b->fractal.buildLevel(level);
    b->xl.reset(new TerrainXL(RefPtr<TerrainShaderSet>(), context));
    b->xl->setMode(mode);
    b->xl->flat = mode == 2;
    b->xl->setHeightfield(b->fractal.heightfield.get());
    b->xl->setPatchVertexLimit(vertexLimit);
    b->xl->allocatePatches(context);
    b->xl->build();
    return b;
}

TEST_F(TerrainGeometryFake, PatchesCountsAndTheOneLayoutBuilt) {
    const struct {
        const char* name;
        int level, mode, limit;
        unsigned perSide, patchRes, vertices;
    } cases[] = {
        {"level 4 flat", 4, 2, 65536, 1, 16, 1350},
        {"level 4 shaded", 4, 5, 65536, 1, 16, 256},
        {"level 6 cut into 4 x 4", 6, 4, 256, 4, 16, 256},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto b = buildXL(context.get(), c.level, c.mode, c.limit);
        TerrainXL& xl = *b->xl;
        EXPECT_EQ(xl.patchesPerSide, c.perSide);
        EXPECT_EQ(xl.patchRes, c.patchRes);
        EXPECT_EQ(xl.trianglesPerPatch, 450u);
        EXPECT_EQ(unsigned(xl.patches[0].vertexCount), c.vertices);
        for (unsigned p = 0; p < xl.patchCount; ++p) {
            // Only the layout the upload sends is built.
            EXPECT_EQ(xl.patches[p].shortVertices != nullptr, c.mode < 4);
            EXPECT_EQ(xl.patches[p].longVertices != nullptr, c.mode >= 4);
        }
        if (c.mode == 2) {
            for (unsigned i = 0; i < 1350; ++i) ASSERT_EQ(xl.indices[i], i);
        }
    }
}

TEST_F(TerrainGeometryFake, SmoothVerticesSitOnTheHeightsAndWeightsSumToOne) {
    auto a = buildXL(context.get(), 6, 4, 256);
    auto b = buildXL(context.get(), 6, 4, 256);
    const Heightfield& h = *a->fractal.heightfield;
    const TerrainXL& xl = *a->xl;
    for (unsigned p = 0; p < xl.patchCount; ++p) {
        const TerrainXLPatch& patch = xl.patches[p];
        ASSERT_EQ(0, std::memcmp(patch.longVertices, b->xl->patches[p].longVertices,
                                 size_t(patch.vertexCount) * TerrainXL::kLongStride));
        for (int v = 0; v < patch.vertexCount; ++v) {
            const float* f = patch.longVertices + 17 * v;
            const uint32_t col = uint32_t(f[6]), row = uint32_t(f[7]);
            ASSERT_FLOAT_EQ(f[2], h.at(col, row) * h.heightScale);
            EXPECT_NEAR(h.heightAt(f[0], f[1]), f[2], 2e-3f);
            EXPECT_NEAR(f[10] + f[13] + f[16], 1.0f, 1e-5f);
        }
    }
    // Neighbouring patches share a column.
    EXPECT_EQ(xl.patches[1].longVertices[6], xl.patches[0].longVertices[17 * 15 + 6]);
}

TEST_F(TerrainGeometryFake, UploadGoesInChunksAndFreesEachPatchWhenSent) {
    const struct {
        const char* name;
        int mode;
        int callsToDone;
    } cases[] = {{"long layout: four full chunks and one of 1024 bytes", 4, 6}, {"short layout: two chunks", 3, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto b = buildXL(context.get(), 4, c.mode, 65536);
        TerrainXL& xl = *b->xl;
        xl.uploadChunk = 4096;
        fake().clearCalls();
        int calls = 1;
        while (xl.upload(context.get()) != 2) ++calls;
        EXPECT_EQ(calls, c.callsToDone);
        EXPECT_EQ(xl.patches[0].longVertices, nullptr);
        EXPECT_EQ(xl.patches[0].shortVertices, nullptr);
        EXPECT_EQ(fake().callsStartingWith("glBufferSubData").size(), size_t(c.callsToDone - 1));
        EXPECT_EQ(fake().callsStartingWith("glBufferData(34963, 2700").size(), 1u);
    }
    auto many = buildXL(context.get(), 6, 4, 256);
    many->xl->upload(context.get());
    EXPECT_EQ(many->xl->patches[0].longVertices, nullptr);
    EXPECT_NE(many->xl->patches[1].longVertices, nullptr);
}

TEST(TerrainTessellated, TablesAndTheLeastTessellationLevel) {
    Vec4f limits, values;
    EXPECT_TRUE(TerrainTessellated::spanTable(32, limits, values));
    EXPECT_EQ(values.x, 33.0f);
    EXPECT_TRUE(TerrainTessellated::spanTable(64, limits, values));
    EXPECT_EQ(values.x, 63.0f);
    EXPECT_EQ(limits.x, 10.0f);
    // Levels 1 to 3 give level 0, which has no row.
    EXPECT_FALSE(TerrainTessellated::spanTable(0, limits, values));
    EXPECT_EQ(limits.x, 1000.0f);
    EXPECT_EQ(values.x, 1.0f);
    const Vec2f one = TerrainTessellated::xfadeValue(1.0f);
    EXPECT_FLOAT_EQ(one.x, 1.0f);
    EXPECT_FLOAT_EQ(one.y, 1.2f);
    const Vec2f back = TerrainTessellated::xfadeValue(-0.5f);
    EXPECT_FLOAT_EQ(back.x, 0.0f);
    EXPECT_FLOAT_EQ(back.y, -0.2f);
    // Levels 1 to 3 have no tessellation level of their own; 0 would cull
    // every patch.
    for (int level : {1, 2, 3, 6, 9, 12}) {
        SCOPED_TRACE(level);
        TerrainTessellated t(nullptr, RefPtr<TerrainTessShaderSet>(), 1 << level);
        EXPECT_GE(t.sentTessLevel(), 1.0f);
        if (level == 6) {
            EXPECT_EQ(t.maxTess, 4);
        }
        if (level == 12) {
            EXPECT_EQ(t.gridSide, 64);
        }
    }
}

// Every geo level the shipped scenes ask for has a row in the distance
// table for its tessellation level; a level without one would be drawn as
// the bare coarse grid.
TEST(TerrainTessellated, EveryLevelTheShippedScenesAskForHasATableRow) {
    const int fd = open(KV_MAIN_PACKAGE, O_RDONLY);
    ASSERT_GE(fd, 0);
    struct stat st;
    ASSERT_EQ(fstat(fd, &st), 0);
    PackageIndex index;
    indexPackageFile(index, fd, 0, uint64_t(st.st_size), String(""));
    std::set<int> levels;
    const std::regex request("SetGeoLevelForResult,\\s*([0-9]+)");
    for (const auto& entry : index) {
        const std::string path = entry.key.c_str();
        if (path.rfind("scenes/", 0) != 0) continue;
        std::string text(size_t(entry.value.size), '\0');
        ASSERT_EQ(pread(fd, &text[0], text.size(), off_t(entry.value.offset)), ssize_t(text.size())) << path;
        for (std::sregex_iterator m(text.begin(), text.end(), request), end; m != end; ++m)
            levels.insert(std::stoi((*m)[1].str()));
    }
    close(fd);
    ASSERT_FALSE(levels.empty()) << "no terrain level in the shipped scenes";
    for (int level : levels) {
        TerrainTessellated t(nullptr, RefPtr<TerrainTessShaderSet>(), 1 << level);
        Vec4f limits, values;
        EXPECT_TRUE(TerrainTessellated::spanTable(t.maxTess, limits, values))
            << "geo level " << level << " draws at tessellation level " << t.maxTess;
        EXPECT_GE(values.x, float(t.maxTess)) << "geo level " << level;
    }
}

// ---------------------------------------------------------------------------
// The terrain and its logic twin

const char* const kPrograms[] = {"terrain_grid", "terrain_flat", "terrain_simple", "terrain_xl", "terrain_xl_shadow"};

// Counts what the engine's walks draw.
class CountingTerrain : public Terrain {
public:
    void render(RenderInfo& info) override {
        ++renders;
        Terrain::render(info);
    }
    int renders = 0;
};

class TerrainFake : public kvtest::FakeGLContextFixture {
protected:
    void SetUp() override {
        FakeGL::install().version = "3.3 fake";
        kvtest::acceptEveryProgram();
        kvtest::FakeGLContextFixture::SetUp();
        for (const char* p : kPrograms) {
            system.add((std::string("shaders/") + p + ".vert").c_str(), "void main() {}\n");
            system.add((std::string("shaders/") + p + ".frag").c_str(), "void main() {}\n");
        }
        engine.reset(new GraphicsEngine(&system, nullptr, "world"));
        logic.reset(new LogicEngine(&system, "world"));
        engine->addGraphics(&infoBox);
        for (const char* pattern : {"FractalTerrain:*", "game:kill"})
            watch.push_back(board()->observe(String(pattern), makeMessageFnCallback([this](const Message* m) {
                                                 // What the terrain posts, not the requests.
                                                 const std::string name = m->name.c_str();
                                                 if (name.find("SetGeoLevel") == std::string::npos &&
                                                     name != "FractalTerrain:Hide")
                                                     heard.push_back(name);
                                             })));
    }
    void TearDown() override {
        twin.reset();
        terrain.reset();
        engine->removeGraphics(&infoBox);
        watch.clear();
        logic.reset();
        engine.reset();
        kvtest::FakeGLContextFixture::TearDown();
    }
    MessageBoard* board() { return logic->getMessageBoard(); }
    void post(const char* name) {
        board()->post(String(name));
        board()->dispatch();
    }

    // A terrain whose jobs run at once on the calling thread.
    void make(bool withContext = true) {
        terrain.reset(new CountingTerrain());
        std::string xml = "<Terrain name=\"FractalTerrain\"/>";
        QuickXmlTreeVisitor v(reinterpret_cast<const uint8_t*>(xml.data()), xml.size(), nullptr, nullptr);
        v.enter("Terrain");
        ASSERT_EQ(terrain->initialize(&system, withContext ? context.get() : nullptr, engine.get(), v, false), 0);
        terrain->jobRunner = [](Job* job) {
            job->run();
            delete job;
        };
        std::string twinXml = "<TerrainLogic name=\"terrainlogic\" target=\"FractalTerrain\"/>";
        QuickXmlTreeVisitor t(reinterpret_cast<const uint8_t*>(twinXml.data()), twinXml.size(), nullptr, nullptr);
        t.enter("TerrainLogic");
        twin.reset(new TerrainLogic());
        ASSERT_EQ(twin->deSerialize(&system, engine.get(), logic.get(), t, false), 0);
    }
    void request(int level) {
        MessageValue& v = board()->post(String("FractalTerrain:SetGeoLevelForResult"));
        v.appendInt(level);
        board()->dispatch();
    }
    // Frames of dt seconds: animation, then the board's dispatch.
    void frames(float seconds, float dt = 0.1f) {
        for (float t = 0; t < seconds; t += dt) {
            terrain->animate(dt);
            board()->dispatch();
        }
    }
    // Frames until the terrain reaches the state (at most limit seconds).
    bool until(int state, float limit = 30.0f) {
        for (float t = 0; t < limit; t += 0.1f) {
            if (terrain->levelState == state) return true;
            frames(0.1f);
        }
        return terrain->levelState == state;
    }

    kvtest::InfoBoxDouble infoBox;
    std::unique_ptr<GraphicsEngine> engine;
    std::unique_ptr<LogicEngine> logic;
    std::unique_ptr<CountingTerrain> terrain;
    std::unique_ptr<TerrainLogic> twin;
    Vector<RefPtr<Token>> watch;
    std::vector<std::string> heard;
};

TEST_F(TerrainFake, LevelsPlayTheirSequenceAndPostTheirMessages) {
    make();
    EXPECT_EQ(terrain->heightAt(10.0f, 20.0f), 0.0f);
    request(4);
    ASSERT_TRUE(until(6));
    EXPECT_EQ(terrain->activeLevel, 4);
    EXPECT_EQ(heard, (std::vector<std::string>{"FractalTerrain:TerrainExitFade", "FractalTerrain:GridEnterHold",
                                               "FractalTerrain:AtNewLevel"}));
    EXPECT_FLOAT_EQ(terrain->solidColor.y, 0.175f);
    EXPECT_FLOAT_EQ(terrain->gridColor.x, 1.125f);
    EXPECT_FLOAT_EQ(terrain->gridColor.y, 0.9375f);
    EXPECT_EQ(terrain->currentLevelData->xl->mode, 2);
    const std::shared_ptr<const Heightfield> shown = terrain->heightSnapshot();
    EXPECT_EQ(terrain->heightAt(60.0f, 3.0f), shown->heightAt(60.0f, 3.0f));
    EXPECT_NE(terrain->heightAt(60.0f, 3.0f), 0.0f);

    heard.clear();
    request(7);
    ASSERT_TRUE(until(7));
    ASSERT_TRUE(until(6));
    EXPECT_EQ(terrain->activeLevel, 7);
    EXPECT_EQ(terrain->currentLevelData->xl->mode, 4);
    EXPECT_FLOAT_EQ(terrain->solidColor.x, 0.1f);
    EXPECT_FLOAT_EQ(terrain->solidColor.y, 0.2f);
    EXPECT_EQ(heard, (std::vector<std::string>{"FractalTerrain:TerrainExitFade", "FractalTerrain:GridEnterHold",
                                               "FractalTerrain:AtNewLevel"}));
    // The heights a job held across the switch are still there.
    EXPECT_EQ(shown->res, 17u);
    EXPECT_TRUE(std::isfinite(shown->heightAt(60.0f, 3.0f)));

    post("FractalTerrain:Hide");
    frames(2.5f);
    EXPECT_EQ(terrain->levelState, 0);
}

// Each request for a result is answered by its own arrival: two requests
// before the terrain stands give two answers at the next two arrivals, and
// an arrival nobody asked a result for answers nothing.
TEST_F(TerrainFake, TwoRequestsBeforeItStandsAreAnsweredAtTwoArrivals) {
    make();
    request(4);
    ASSERT_TRUE(until(2));
    request(5);
    EXPECT_EQ(terrain->pendingResults, 2);
    ASSERT_TRUE(until(6));
    EXPECT_EQ(terrain->activeLevel, 4);
    EXPECT_EQ(std::count(heard.begin(), heard.end(), "FractalTerrain:AtNewLevel"), 1);
    ASSERT_TRUE(until(7));
    ASSERT_TRUE(until(6));
    EXPECT_EQ(terrain->activeLevel, 5);
    EXPECT_EQ(std::count(heard.begin(), heard.end(), "FractalTerrain:AtNewLevel"), 2);
    // A level asked for without a result: its arrival posts nothing.
    heard.clear();
    EXPECT_EQ(terrain->startAction(String("NextGeoLevel")), 6);
    ASSERT_TRUE(until(7));
    ASSERT_TRUE(until(6));
    EXPECT_EQ(terrain->activeLevel, 6);
    EXPECT_EQ(heard, (std::vector<std::string>{"FractalTerrain:TerrainExitFade", "FractalTerrain:GridEnterHold"}));
}

// Two twins of one terrain each observe every message on their own: one
// request asks two results, and after one twin has gone the other still
// requests and hides.
TEST_F(TerrainFake, TwoTwinsOnOneTargetBothReactToEveryMessage) {
    make();
    std::unique_ptr<TerrainLogic> second(new TerrainLogic());
    std::string xml = "<TerrainLogic name=\"other\" target=\"FractalTerrain\"/>";
    QuickXmlTreeVisitor v(reinterpret_cast<const uint8_t*>(xml.data()), xml.size(), nullptr, nullptr);
    v.enter("TerrainLogic");
    ASSERT_EQ(second->deSerialize(&system, engine.get(), logic.get(), v, false), 0);
    request(4);
    EXPECT_EQ(terrain->pendingResults, 2);
    EXPECT_EQ(terrain->pendingLevel, 4);
    ASSERT_TRUE(until(6));
    // The first arrival answers one of the two.
    EXPECT_EQ(terrain->pendingResults, 1);
    twin.reset();
    request(5);
    EXPECT_EQ(terrain->pendingResults, 2);
    EXPECT_EQ(terrain->pendingLevel, 5);
    post("FractalTerrain:Hide");
    EXPECT_EQ(terrain->levelState, 13);
    second.reset();
    request(6);
    EXPECT_EQ(terrain->pendingResults, 2);
    EXPECT_EQ(terrain->pendingLevel, 5);
}

TEST_F(TerrainFake, NextLevelActionBuildsTheLevelItAsksFor) {
    make();
    terrain->setGeoLevel(1, nullptr, 2, Vec3f(1, 1, 1), 0.35f, 0.75f);
    ASSERT_TRUE(until(6));
    // The level prepared last is level 1; the action asks for level 2.
    EXPECT_EQ(terrain->startAction(String("NextGeoLevel")), 2);
    EXPECT_NE(terrain->startAction(String("Other")), 0);
    ASSERT_TRUE(until(7));
    ASSERT_TRUE(until(6));
    EXPECT_EQ(terrain->activeLevel, 2);
    EXPECT_EQ(terrain->currentLevelData->fractal->heightfield->res, 5u);
    // No callback came with either request: nothing was posted.
    EXPECT_TRUE(heard.empty());
}

TEST_F(TerrainFake, RefusedAndFailedLevelsEndTheRunWithTheirCause) {
    make();
    const struct {
        const char* name;
        int level;
        const char* line;
    } cases[] = {{"zero", 0, "level 0 cannot be shown: levels run from 1 to 12"},
                 {"negative", -3, "level -3 cannot be shown"},
                 {"past the last", 13, "level 13 cannot be shown"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        heard.clear();
        StderrCapture log;
        request(c.level);
        board()->dispatch();
        EXPECT_NE(log.text().find(c.line), std::string::npos) << log.text();
        EXPECT_EQ(heard, std::vector<std::string>{"game:kill"});
        EXPECT_EQ(terrain->pendingLevel, -1);
    }
    // A message without a level is ignored with a line.
    {
        StderrCapture log;
        board()->post(String("FractalTerrain:SetGeoLevelForResult"));
        board()->dispatch();
        EXPECT_NE(log.text().find("SetGeoLevelForResult carries no level, ignored"), std::string::npos);
    }
    // A level that cannot be built: patches too small to hold a cell.
    heard.clear();
    terrain->patchVertexLimit = 1;
    StderrCapture log;
    request(3);
    frames(1.0f);
    board()->dispatch();
    EXPECT_NE(log.text().find("Terrain FractalTerrain: level 3 cannot be built"), std::string::npos) << log.text();
    EXPECT_EQ(heard, std::vector<std::string>{"game:kill"});
    EXPECT_EQ(terrain->activeLevel, 0);
}

// The largest level with an allocator that refuses its heights: the run
// ends with the cause, and the terrain shows nothing.
TEST_F(TerrainFake, ALevelWhoseHeightsCannotBeAllocatedEndsTheRun) {
    make();
    struct Refusing {
        void* (*saved)(size_t) = Heightfield::allocateHeights;
        Refusing() {
            Heightfield::allocateHeights = [](size_t) -> void* { return nullptr; };
        }
        ~Refusing() { Heightfield::allocateHeights = saved; }
    } refusing;
    StderrCapture log;
    request(12);
    frames(1.0f);
    board()->dispatch();
    EXPECT_NE(log.text().find("Terrain FractalTerrain: level 12 cannot be built: the heights cannot be allocated"),
              std::string::npos)
        << log.text();
    EXPECT_EQ(heard, std::vector<std::string>{"game:kill"});
    EXPECT_EQ(terrain->activeLevel, 0);
    EXPECT_FALSE(terrain->heightSnapshot());
}

TEST_F(TerrainFake, AfterLevel12EveryRequestIsRefused) {
    make();
    terrain->activeLevel = 12;
    StderrCapture log;
    request(5);
    board()->dispatch();
    EXPECT_NE(log.text().find("level 5 cannot be shown: level 12 is the last"), std::string::npos);
    EXPECT_EQ(heard, std::vector<std::string>{"game:kill"});
    heard.clear();
    terrain->startActionForResult(String("NextGeoLevel"), [this](const String& m) { heard.push_back(m.c_str()); });
    EXPECT_EQ(heard, std::vector<std::string>{"game:kill"});
}

TEST_F(TerrainFake, WithoutAContextItLogsOnceAndPreparesNothing) {
    make(false);
    StderrCapture log;
    request(12);
    frames(1.0f);
    const std::string text = log.text();
    const std::string line = "Terrain FractalTerrain: no GL context, no level is prepared";
    ASSERT_NE(text.find(line), std::string::npos);
    EXPECT_EQ(text.find(line), text.rfind(line));
    EXPECT_FALSE(terrain->nextLevelData);
}

TEST_F(TerrainFake, RatioOfLevelsIsOneWithoutTwoLevels) {
    make();
    terrain->pendingLevel = -1;
    terrain->activeLevel = 4;
    EXPECT_EQ(terrain->levelRatio(), 1.0f);
    terrain->pendingLevel = 5;
    terrain->activeLevel = 0;
    EXPECT_EQ(terrain->levelRatio(), 1.0f);
    terrain->activeLevel = 4;
    EXPECT_FLOAT_EQ(terrain->levelRatio(), 31.0f / 15.0f);
}

TEST_F(TerrainFake, OneDrawPerPassWhileItRefilesBesideObjectsOfEqualDepth) {
    make();
    kvtest::PlainObject front("front"), back("back");
    front.position.z = 101.0f;
    back.position.z = -101.0f;
    engine->addGraphics(&front);
    engine->addGraphics(&back);
    RenderInfo info;
    info.setGLContext(context.get());
    request(4);
    std::vector<int> seen;
    auto frame = [&] {
        const int before = terrain->renders;
        engine->renderGraphics(1, info);
        ASSERT_EQ(terrain->renders - before, 1) << "state " << terrain->levelState;
        terrain->animate(0.1f);
        board()->dispatch();
        if (seen.empty() || seen.back() != terrain->levelState) seen.push_back(terrain->levelState);
    };
    for (int i = 0; i < 200 && !(terrain->activeLevel == 4 && terrain->levelState == 6); ++i) frame();
    EXPECT_EQ(terrain->getPosition()->z, -101.0f);
    request(5);
    for (int i = 0; i < 200 && terrain->levelState != 8; ++i) frame();
    EXPECT_EQ(terrain->getPosition()->z, 101.0f);
    for (int state : {1, 6, 7}) EXPECT_NE(std::find(seen.begin(), seen.end(), state), seen.end()) << state;
    EXPECT_FALSE(fake().callsStartingWith("glDrawElements(4").empty());
    engine->removeGraphics(&front);
    engine->removeGraphics(&back);
}

// ---------------------------------------------------------------------------
// Threads: the real worker, a job held by a latch

class TerrainThreads : public TerrainFake {};

TEST_F(TerrainThreads, FramesAnimateWhileAJobIsHeldAndTheJobKeepsItsLevel) {
    make();
    std::promise<void> latch;
    std::shared_future<void> opened = latch.get_future().share();
    // Jobs go to the terrain's own worker, behind one that waits.
    terrain->jobRunner = nullptr;
    terrain->worker->post(mkJob([opened] { opened.wait(); }));
    request(3);
    frames(1.0f);
    EXPECT_EQ(terrain->levelState, 0);
    EXPECT_EQ(terrain->prepareState, 2);
    EXPECT_GT(terrain->totalTime, 0.9f);
    RefPtr<TerrainLevel> held = terrain->nextLevelData;
    // A request during the job starts a preparation of its own once it ends;
    // the job still builds the level it was posted for.
    request(5);
    latch.set_value();
    // The worker runs on its own time: frames go on, a millisecond apart,
    // until the level stands (bounded by wall time).
    kvtest::WallClock clock;
    while (terrain->levelState != 6 && clock.seconds() < kvtest::kWorkerWaitSeconds) {
        frames(0.1f);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(terrain->levelState, 6);
    EXPECT_EQ(held->fractal->heightfield->res, 9u);
    EXPECT_EQ(terrain->activeLevel, 5);
    EXPECT_EQ(terrain->currentLevelData->fractal->heightfield->res, 33u);
}

}  // namespace
