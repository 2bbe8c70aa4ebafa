// The meadow without a real GL: the patch grid and clump counts, the clumps'
// vertices, indices, clearing, atlas cells and heights, the placement bound,
// the fade and prepare machines while the job is held, the logic twin's
// level table and messages, and destruction while the job runs. Also the
// job against a terrain that switches level meanwhile, and two meadows at
// once (run under ThreadSanitizer too).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "FakeGLContextFixture.h"
#include "FakeGLPrograms.h"
#include "Graphics/Heightfield.h"
#include "Graphics/Meadow.h"
#include "Graphics/MeadowLogic.h"
#include "Graphics/Terrain.h"
#include "Logic/LogicEngine.h"
#include "Logic/MessageBoard.h"
#include "Logic/MessageObserver.h"
#include "Logic/MessageValue.h"
#include "TestSupport.h"
#include "core/Job.h"
#include "core/QuickXmlTreeVisitor.h"
#include "core/WorkerThread.h"
#include "graphics/GraphicsEngine.h"
#include "graphics/RenderInfo.h"

namespace {

using kvtest::FakeGL;
using kvtest::StderrCapture;

const char* const kMeadowXml =
    "<Meadow name=\"Meadow\" size=\"0.5\" grassTexture=\"grass.png\" grassNoiseTexture=\"noise.png\" "
    "grassTextureDim=\"4\"/>";

// Holds a worker in a job until released; started tells that the worker has
// taken it, so a job posted afterwards waits in the next batch.
class Latch {
public:
    Job* job() {
        return mkJob([this]() {
            std::unique_lock<std::mutex> lock(mutex);
            started = true;
            changed.notify_all();
            changed.wait(lock, [this]() { return open; });
        });
    }
    void waitStarted() {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [this]() { return started; });
    }
    void release() {
        std::lock_guard<std::mutex> lock(mutex);
        open = true;
        changed.notify_all();
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    bool started = false;
    bool open = false;
};

void waitForJob(Meadow& m) {
    kvtest::WallClock clock;
    while (m.jobWord.load() == -1 && clock.seconds() < kvtest::kWorkerWaitSeconds)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_NE(m.jobWord.load(), -1) << "the meadow's job did not end within " << kvtest::kWorkerWaitSeconds << " s";
}

class MeadowFake : public kvtest::FakeGLContextFixture {
protected:
    void SetUp() override {
        FakeGL::install().version = "3.3 fake";
        kvtest::acceptEveryProgram();
        kvtest::FakeGLContextFixture::SetUp();
        for (const char* p : {"Grass", "GrassShadow", "terrain_grid", "terrain_flat", "terrain_simple", "terrain_xl",
                              "terrain_xl_shadow"}) {
            system.add((std::string("shaders/") + p + ".vert").c_str(), "void main() {}\n");
            system.add((std::string("shaders/") + p + ".frag").c_str(), "void main() {}\n");
        }
        engine.reset(new GraphicsEngine(&system, context.get(), "world"));
        logic.reset(new LogicEngine(&system, "world"));
        watch = board()->observe(String("Meadow:AtNewLevel"),
                                 makeMessageFnCallback([this](const Message*) { ++atNewLevel; }));
    }
    void TearDown() override {
        twin.reset();
        meadow.reset();
        terrain.reset();
        watch = RefPtr<Token>();
        logic.reset();
        engine.reset();
        kvtest::FakeGLContextFixture::TearDown();
    }
    MessageBoard* board() { return logic->getMessageBoard(); }
    void make(const char* xml = kMeadowXml) {
        meadow.reset(new Meadow());
        QuickXmlTreeVisitor v(reinterpret_cast<const uint8_t*>(xml), strlen(xml), nullptr, nullptr);
        v.enter("Meadow");
        ASSERT_EQ(meadow->initialize(&system, context.get(), engine.get(), v, false), 0);
    }
    int makeTwin(const char* xml) {
        twin.reset(new MeadowLogic());
        QuickXmlTreeVisitor v(reinterpret_cast<const uint8_t*>(xml), strlen(xml), nullptr, nullptr);
        v.enter("MeadowLogic");
        return twin->deSerialize(&system, engine.get(), logic.get(), v, false);
    }
    void setLevel(const char* value) {
        MessageValue& v = board()->post(String("Meadow:SetLevelForResult"));
        if (value) v.appendInt(std::atoi(value));
        board()->dispatch();
    }
    // A terrain whose jobs run at once, showing level (heights of 2^L + 1
    // per side); each call switches to the next level asked for.
    void showTerrain(int level) {
        if (!terrain) {
            terrain.reset(new Terrain());
            const std::string xml = "<Terrain name=\"FractalTerrain\"/>";
            QuickXmlTreeVisitor v(reinterpret_cast<const uint8_t*>(xml.data()), xml.size(), nullptr, nullptr);
            v.enter("Terrain");
            ASSERT_EQ(terrain->initialize(&system, context.get(), engine.get(), v, false), 0);
            terrain->jobRunner = [](Job* job) {
                job->run();
                delete job;
            };
        }
        terrain->setGeoLevel(level, nullptr, 2, Vec3f(1, 1, 1), 0.35f, 0.75f);
        for (int i = 0; i < 600 && !(terrain->activeLevel == level && terrain->levelState == 6); ++i)
            terrain->animate(0.1f);
        ASSERT_EQ(terrain->activeLevel, level);
    }
    // The grid a start would lay, without posting its job: the test calls
    // the job's body itself.
    void layGrid(int perSide, float extent, int clumps) {
        meadow->patchesPerSide = perSide;
        meadow->extent = extent;
        meadow->patchSize = extent / float(perSide);
        meadow->clumps = clumps;
        for (int i = 0; i < perSide * perSide; ++i) meadow->patches.push_back(RefPtr<GrassPatch>(new GrassPatch()));
    }
    std::vector<std::string> draws() { return fake().callsStartingWith("glDrawElements"); }

    std::unique_ptr<GraphicsEngine> engine;
    std::unique_ptr<LogicEngine> logic;
    std::unique_ptr<Terrain> terrain;
    std::unique_ptr<Meadow> meadow;
    std::unique_ptr<MeadowLogic> twin;
    RefPtr<Token> watch;
    int atNewLevel = 0;
};

// ---------------------------------------------------------------------------
// The grid

TEST(Meadow, PatchesPerSideKeepEveryPatchWithinSixteenBitIndices) {
    const struct {
        int clumps;
        int perSide;
        int perPatch;
    } cases[] = {{0, 1, 0},           {10000, 1, 10000},    {20000, 2, 5000},      {80000, 3, 8888},
                 {1000000, 8, 15625}, {2500000, 13, 14792}, {10000000, 25, 16000}, {-5, 1, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.clumps);
        const int n = Meadow::patchesPerSideFor(c.clumps);
        EXPECT_EQ(n, c.perSide);
        const int perPatch = c.clumps > 0 ? c.clumps / (n * n) : 0;
        EXPECT_EQ(perPatch, c.perPatch);
        EXPECT_LE(perPatch, GrassPatch::kMaxClumps);
        EXPECT_LT(4 * perPatch, 65536);
    }
    // Every row of the logic's table fits.
    for (const MeadowLogic::Level& l : MeadowLogic::kLevelTable) {
        const int n = Meadow::patchesPerSideFor(l.clumps);
        EXPECT_LE(l.clumps / (n * n), GrassPatch::kMaxClumps) << l.clumps;
    }
}

TEST_F(MeadowFake, PatchGridCoversTheSquareRowByRowAndDropsTheRemainder) {
    make();
    layGrid(3, 45.0f, 80000);
    meadow->generatePatches(nullptr, nullptr);
    size_t total = 0;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            const GrassPatch& p = *meadow->patches[size_t(i * 3 + j)];
            EXPECT_FLOAT_EQ(p.x, -22.5f + 15.0f * float(j));
            EXPECT_FLOAT_EQ(p.y, -22.5f + 15.0f * float(i));
            EXPECT_FLOAT_EQ(p.width, 15.0f);
            EXPECT_FLOAT_EQ(p.height, 15.0f);
            EXPECT_EQ(p.vertices.size(), 4u * 8888u);
            total += p.vertices.size() / 4;
        }
    }
    EXPECT_EQ(total, 79992u);
    // The last patch's far corner is the square's.
    EXPECT_FLOAT_EQ(meadow->patches[8]->x + meadow->patches[8]->width, 22.5f);
}

// ---------------------------------------------------------------------------
// Clumps

TEST_F(MeadowFake, ClumpsAreQuadsOfOneGroundPointWithCellsOfTheAtlas) {
    GrassPatch patch;
    patch.x = -10.0f;
    patch.y = -10.0f;
    patch.width = patch.height = 20.0f;
    const int dim = 4;
    ASSERT_EQ(patch.generateClumps(nullptr, dim, GrassPatch::kMaxClumps), 0);
    ASSERT_EQ(patch.vertices.size(), 4u * GrassPatch::kMaxClumps);
    ASSERT_EQ(patch.indices.size(), 6u * GrassPatch::kMaxClumps);
    // Sized exactly once: no growth slack.
    EXPECT_EQ(patch.vertices.capacity(), 4u * GrassPatch::kMaxClumps);
    EXPECT_EQ(patch.indices.capacity(), 6u * GrassPatch::kMaxClumps);
    std::vector<int> cellCount(dim * dim + 1, 0);
    float nearest = 1e9f;
    for (int c = 0; c < GrassPatch::kMaxClumps; ++c) {
        const GrassVertex* v = &patch.vertices[size_t(c) * 4];
        const uint16_t* i = &patch.indices[size_t(c) * 6];
        const uint16_t b = uint16_t(4 * c);
        const uint16_t expected[6] = {
            b, uint16_t(b + 1), uint16_t(b + 3), uint16_t(b + 1), uint16_t(b + 3), uint16_t(b + 2)};
        for (int k = 0; k < 6; ++k) ASSERT_EQ(i[k], expected[k]) << c;
        for (int k = 1; k < 4; ++k) {
            ASSERT_EQ(v[k].x, v[0].x);
            ASSERT_EQ(v[k].y, v[0].y);
        }
        ASSERT_EQ(v[0].z, 0.0f) << "no terrain: z is 0";
        nearest = std::min(nearest, std::hypot(v[0].x, v[0].y));
        // One cell: u spans a column, v a row (row dim only for the cell
        // clamped to dim^2, v from 1 to 1 + 1/dim).
        const float uLow = std::min(v[0].u, v[1].u), uHigh = std::max(v[0].u, v[1].u);
        const int column = int(std::lround(uLow * dim));
        const int row = int(std::lround(v[2].v * dim));
        ASSERT_NEAR(uHigh - uLow, 1.0f / dim, 1e-6f);
        ASSERT_NEAR(v[0].v - v[2].v, 1.0f / dim, 1e-6f);
        ASSERT_EQ(v[0].u, v[3].u);
        ASSERT_EQ(v[1].u, v[2].u);
        ASSERT_EQ(v[0].v, v[1].v);
        ASSERT_EQ(v[2].v, v[3].v);
        const int cell = row * dim + column;
        ASSERT_TRUE(row < dim || cell == dim * dim) << row << " " << column;
        ++cellCount[size_t(cell)];
        // Corner offsets: base corners on the ground, the upper ones from 1
        // to 1 + s with s = 0.8 + 0.8 cell / dim^2.
        const float s = 0.8f + 0.8f * float(cell) / float(dim * dim);
        EXPECT_EQ(v[0].sx, 0.0f);
        EXPECT_EQ(v[0].sy, 0.0f);
        EXPECT_EQ(v[1].sy, 0.0f);
        EXPECT_EQ(v[3].sx, 0.0f);
        for (float w : {v[1].sx, v[2].sx, v[2].sy, v[3].sy}) {
            ASSERT_GE(w, 1.0f);
            ASSERT_LE(w, 1.0f + s);
        }
    }
    EXPECT_GE(nearest, 0.5f);
    // The normal distribution makes the first cells the most frequent.
    EXPECT_GT(cellCount[0], cellCount[4]);
    EXPECT_GT(cellCount[4], cellCount[12]);
    // Uploading empties the lists and frees their memory.
    patch.upload(context.get());
    EXPECT_EQ(patch.drawCount, 6 * GrassPatch::kMaxClumps);
    EXPECT_TRUE(patch.vertices.empty());
    EXPECT_EQ(patch.vertices.capacity(), 0u);
    EXPECT_EQ(patch.indices.capacity(), 0u);
    EXPECT_EQ(fake().callsStartingWith("glBufferData").size(), 2u);
}

TEST_F(MeadowFake, PlacementKeepsTheClearingAndIsBounded) {
    const struct {
        const char* name;
        float x, y, side;
        int tries;
        int count;
        bool allPlaced;
        bool someDropped;
    } cases[] = {
        // Every candidate beyond 3.5 is kept at once, even with one try.
        {"beyond the clearing", 5.0f, 5.0f, 1.0f, 1, 2000, true, false},
        // Straddling it, a single try drops some, and no kept clump is
        // nearer than 0.5.
        {"across the clearing", -1.5f, -1.5f, 3.0f, 1, 2000, false, true},
        // Wholly inside 0.5: every clump is dropped after the bound.
        {"inside the clearing", 0.0f, 0.0f, 0.3f, GrassPatch::kMaxPlacementTries, 5, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GrassPatch patch;
        patch.x = c.x;
        patch.y = c.y;
        patch.width = patch.height = c.side;
        patch.maxPlacementTries = c.tries;
        StderrCapture log;
        const int count = c.count;
        // A placement without its bound never ends: it fails in seconds.
        int dropped = 0;
        kvtest::finishWithin(kvtest::kQuickWorkSeconds, "the placement of the clumps",
                             [&] { dropped = patch.generateClumps(nullptr, 2, count); });
        EXPECT_EQ(dropped == 0, c.allPlaced);
        EXPECT_EQ(dropped > 0, c.someDropped);
        EXPECT_EQ(patch.vertices.size(), size_t(count - dropped) * 4);
        EXPECT_EQ(patch.indices.size(), size_t(count - dropped) * 6);
        for (size_t v = 0; v < patch.vertices.size(); ++v)
            ASSERT_GE(std::hypot(patch.vertices[v].x, patch.vertices[v].y), 0.5f);
        const std::string text = log.text();
        EXPECT_EQ(text.find("clumps dropped, no place outside the clearing") != std::string::npos, c.someDropped)
            << text;
        // One line per patch, however many clumps were dropped.
        EXPECT_EQ(text.find("clumps dropped", text.find("clumps dropped") + 1), std::string::npos) << text;
    }
}

TEST_F(MeadowFake, TextureDimBelowOneIsLoggedAndReadAsOne) {
    StderrCapture log;
    make("<Meadow name=\"Zero\" grassTextureDim=\"0\"/>");
    EXPECT_EQ(meadow->grassTextureDim, 1);
    EXPECT_NE(log.text().find("Meadow Zero: grassTextureDim 0 is below 1, read as 1"), std::string::npos) << log.text();
    GrassPatch patch;
    patch.x = patch.y = 2.0f;
    patch.width = patch.height = 4.0f;
    EXPECT_EQ(patch.generateClumps(nullptr, 0, 100), 0);
    for (size_t v = 0; v < patch.vertices.size(); ++v) ASSERT_TRUE(std::isfinite(patch.vertices[v].u));
}

TEST_F(MeadowFake, ClumpsStandOnTheTerrainsHeights) {
    showTerrain(3);
    if (HasFatalFailure()) return;
    const std::shared_ptr<const Heightfield> heights = terrain->heightSnapshot();
    ASSERT_TRUE(heights);
    GrassPatch patch;
    patch.x = patch.y = -40.0f;
    patch.width = patch.height = 80.0f;
    patch.generateClumps(heights.get(), 4, 500);
    int raised = 0;
    for (size_t c = 0; c < patch.vertices.size(); c += 4) {
        const GrassVertex& v = patch.vertices[c];
        ASSERT_EQ(v.z, terrain->heightAt(v.x, v.y));
        if (v.z != 0.0f) ++raised;
    }
    EXPECT_GT(raised, 0);
}

// ---------------------------------------------------------------------------
// The machines

TEST_F(MeadowFake, FadeAndPrepareStepWithTheJobHeldThenGrowShowAndShrink) {
    make();
    Latch latch;
    meadow->worker->post(latch.job());
    latch.waitStarted();
    std::vector<std::string> ready;
    meadow->start(
        nullptr, 20000, [&ready](const String& s) { ready.push_back(s.c_str()); }, Vec3f(0.2f, 0.3f, 0.25f), false,
        30.0f);
    EXPECT_EQ(meadow->fadeState, Meadow::Preparing);
    EXPECT_EQ(meadow->prepareState, Meadow::AwaitJob);
    EXPECT_EQ(meadow->patches.size(), 4u);
    EXPECT_FLOAT_EQ(meadow->patchSize, 15.0f);
    bool dropped = false;
    for (int i = 0; i < 5; ++i) {
        meadow->animate(0.5f);
        EXPECT_EQ(meadow->fadeState, Meadow::Preparing);
        EXPECT_EQ(meadow->prepareState, Meadow::AwaitJob);
    }
    EXPECT_EQ(meadow->clumps, 20000);
    EXPECT_TRUE(ready.empty());
    RenderInfo info;
    info.setGLContext(context.get());
    info.setScreen(64, 64, 1.0f);
    info.setCamera(Vec3f(0, -30, 10), Vec3f(0, 1, 0), Vec3f(0, 0, 1), 0.5f, 200.0f, 45.0f, 1.0f);
    meadow->render(info);
    EXPECT_TRUE(draws().empty()) << "no program before the first upload";

    latch.release();
    waitForJob(*meadow);
    EXPECT_EQ(meadow->patches[0]->vertices.size(), 4u * 5000u) << "the job's lists wait for the next frame";
    meadow->animate(0.1f);
    EXPECT_EQ(ready, std::vector<std::string>{"Meadow:Ready"});
    EXPECT_FALSE(dropped);
    EXPECT_EQ(meadow->prepareState, Meadow::Ready);
    EXPECT_EQ(meadow->fadeState, Meadow::FadingIn);
    EXPECT_EQ(meadow->activeProgram.get(), meadow->grassProgram.get());
    for (const RefPtr<GrassPatch>& p : meadow->patches) {
        EXPECT_EQ(p->drawCount, 6 * 5000);
        EXPECT_EQ(p->vertices.capacity(), 0u);
    }
    fake().clearCalls();
    meadow->render(info);
    EXPECT_EQ(draws(), std::vector<std::string>(4, "glDrawElements(4, 30000, 5123, 0)"));

    meadow->animate(1.0f);
    EXPECT_EQ(meadow->fadeState, Meadow::FadingIn);
    meadow->animate(1.0f);
    EXPECT_EQ(meadow->fadeState, Meadow::FadingIn) << "2.0 s is not past the fade";
    meadow->animate(0.1f);
    EXPECT_EQ(meadow->fadeState, Meadow::Shown);
    meadow->teardown();
    EXPECT_EQ(meadow->fadeState, Meadow::FadingOut);
    const size_t buffersShown = fake().liveCount(FakeGL::Buffers);
    meadow->animate(0.6f);
    meadow->animate(0.6f);
    EXPECT_EQ(meadow->fadeState, Meadow::Hidden);
    // Faded out, the patches' buffers are deleted at once.
    EXPECT_TRUE(meadow->patches.empty());
    EXPECT_EQ(fake().liveCount(FakeGL::Buffers), buffersShown - 8u);
    fake().clearCalls();
    meadow->render(info);
    EXPECT_TRUE(draws().empty());
    EXPECT_FALSE(dropped);

    // Hidden again: a start regenerates.
    meadow->start(
        nullptr, 10000, [&ready](const String& s) { ready.push_back(s.c_str()); }, Vec3f(), true, 20.0f);
    EXPECT_EQ(meadow->fadeState, Meadow::Preparing);
    waitForJob(*meadow);
    meadow->animate(0.1f);
    EXPECT_EQ(ready.size(), 2u);
    EXPECT_EQ(meadow->patches.size(), 1u);
    EXPECT_EQ(meadow->activeProgram.get(), meadow->shadowProgram.get());
    EXPECT_EQ(meadow->fadeState, Meadow::FadingIn);
}

TEST_F(MeadowFake, PatchesFilledWhileTheJobRunsGoToTheirBuffersButDrawOnlyWhenReady) {
    make();
    // A first meadow, shown and faded out: its program draws during the next
    // preparation.
    meadow->start(nullptr, 10000, nullptr, Vec3f(), false, 20.0f);
    waitForJob(*meadow);
    meadow->animate(0.1f);
    meadow->teardown();
    meadow->animate(1.1f);
    ASSERT_EQ(meadow->fadeState, Meadow::Hidden);

    // The job holds after its second patch of four until released.
    std::mutex mutex;
    std::condition_variable changed;
    int filled = 0;
    bool open = false;
    meadow->afterPatch = [&](int) {
        std::unique_lock<std::mutex> lock(mutex);
        ++filled;
        changed.notify_all();
        if (filled == 2)
            changed.wait_for(lock, std::chrono::duration<double>(kvtest::kWorkerWaitSeconds), [&] { return open; });
    };
    int ready = 0;
    meadow->start(
        nullptr, 20000, [&ready](const String&) { ++ready; }, Vec3f(), false, 30.0f);
    {
        std::unique_lock<std::mutex> lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::duration<double>(kvtest::kWorkerWaitSeconds), [&] {
            return filled == 2;
        })) << "the job did not fill two patches";
    }
    fake().clearCalls();
    meadow->animate(0.1f);
    EXPECT_EQ(meadow->prepareState, Meadow::AwaitJob);
    EXPECT_EQ(ready, 0);
    EXPECT_EQ(fake().callsStartingWith("glBufferData").size(), 4u) << "two filled patches, two lists each";
    for (int p = 0; p < 4; ++p) {
        SCOPED_TRACE(p);
        const GrassPatch& patch = *meadow->patches[size_t(p)];
        EXPECT_EQ(patch.sentIndices, p < 2 ? 6 * 5000 : -1);
        // Sent lists are freed; the others are not filled yet.
        EXPECT_EQ(patch.vertices.capacity(), 0u);
        EXPECT_EQ(patch.indices.capacity(), 0u);
        EXPECT_EQ(patch.drawCount, 0);
    }
    RenderInfo info;
    info.setGLContext(context.get());
    info.setScreen(64, 64, 1.0f);
    info.setCamera(Vec3f(0, -30, 10), Vec3f(0, 1, 0), Vec3f(0, 0, 1), 0.5f, 200.0f, 45.0f, 1.0f);
    meadow->render(info);
    EXPECT_EQ(draws(), std::vector<std::string>(4, "glDrawElements(4, 0, 5123, 0)")) << "nothing shown early";

    {
        std::lock_guard<std::mutex> lock(mutex);
        open = true;
    }
    changed.notify_all();
    waitForJob(*meadow);
    fake().clearCalls();
    meadow->animate(0.1f);
    EXPECT_EQ(ready, 1);
    EXPECT_EQ(meadow->fadeState, Meadow::FadingIn);
    EXPECT_EQ(fake().callsStartingWith("glBufferData").size(), 4u) << "only the two patches not sent yet";
    fake().clearCalls();
    meadow->render(info);
    EXPECT_EQ(draws(), std::vector<std::string>(4, "glDrawElements(4, 30000, 5123, 0)"));
}

TEST_F(MeadowFake, ShadowMapOfAnotherKindIsLoggedAndTheGrassStillDraws) {
    const struct {
        const char* xml;
        const char* line;
    } cases[] = {
        {"<Meadow name=\"M\" shadowmap=\"Nowhere\"/>", "Meadow M: unable to find shadowmap Nowhere"},
        {"<Meadow name=\"M\" shadowmap=\"M\"/>", "Unable to promote graphics to shadowmap M"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.xml);
        make(c.xml);
        StderrCapture log;
        meadow->start(nullptr, 100, nullptr, Vec3f(), true, 20.0f);
        waitForJob(*meadow);
        meadow->animate(0.1f);
        EXPECT_NE(log.text().find(c.line), std::string::npos) << log.text();
        EXPECT_EQ(meadow->shadowMap, nullptr);
        EXPECT_EQ(meadow->fadeState, Meadow::FadingIn);
    }
}

// ---------------------------------------------------------------------------
// The logic twin

TEST_F(MeadowFake, TwinStartsTheTablesLevelsAndKeepsTheLastForOthers) {
    {
        make();
        {
            StderrCapture log;
            EXPECT_EQ(makeTwin("<MeadowLogic name=\"grass\" target=\"Nowhere\"/>"), 1);
            EXPECT_NE(log.text().find("Unable to find Meadow Nowhere"), std::string::npos);
        }
        // Found by name but of another kind.
        Terrain other;
        other.name = String("NotAMeadow");
        engine->addGraphics(&other);
        {
            StderrCapture log;
            EXPECT_EQ(makeTwin("<MeadowLogic name=\"grass\" target=\"NotAMeadow\"/>"), 1);
            EXPECT_NE(log.text().find("Unable to find Meadow NotAMeadow"), std::string::npos);
        }
        engine->removeGraphics(&other);
    }
    const struct {
        int level;
        int clumps;
        float extent;
        bool shadow;
        int perSide;
    } table[] = {{0, 10000, 20.0f, false, 1},  {1, 20000, 30.0f, false, 2},    {2, 80000, 45.0f, true, 3},
                 {3, 1000000, 95.0f, true, 8}, {4, 2500000, 100.0f, true, 13}, {5, 10000000, 100.0f, true, 25}};
    for (const auto& row : table) {
        SCOPED_TRACE(row.level);
        twin.reset();
        make();
        // The job waits behind the latch and is never run: the meadow is
        // destroyed first.
        Latch latch;
        meadow->worker->post(latch.job());
        latch.waitStarted();
        // The name does not change the message names.
        ASSERT_EQ(makeTwin("<MeadowLogic name=\"grass\" target=\"Meadow\"/>"), 0);
        setLevel(std::to_string(row.level).c_str());
        EXPECT_EQ(meadow->clumps, row.clumps);
        EXPECT_EQ(meadow->extent, row.extent);
        EXPECT_EQ(meadow->patchesPerSide, row.perSide);
        EXPECT_EQ(meadow->chosenProgram.get(), (row.shadow ? meadow->shadowProgram : meadow->grassProgram).get());
        EXPECT_EQ(meadow->ambientOffset.y, 0.3f);
        latch.release();
        twin.reset();
        meadow.reset();
    }
    EXPECT_EQ(atNewLevel, 0);
}

TEST_F(MeadowFake, TwinRepeatsStoredSettingsForUnknownLevelsAndPostsWhenReady) {
    make();
    // The terrain's name finds an object of another kind: no terrain.
    ASSERT_EQ(makeTwin("<MeadowLogic name=\"Meadow\" target=\"Meadow\" terrain=\"Meadow\"/>"), 0);
    // Before any level: zero clumps in one empty patch, still announced.
    setLevel("9");
    EXPECT_EQ(meadow->clumps, 0);
    EXPECT_EQ(meadow->patches.size(), 1u);
    waitForJob(*meadow);
    meadow->animate(0.1f);
    EXPECT_EQ(atNewLevel, 0) << "posted, delivered at the next dispatch";
    board()->dispatch();
    EXPECT_EQ(atNewLevel, 1);
    // A start while the last meadow still fades in fades it out first and
    // starts once it is hidden.
    setLevel("1");
    EXPECT_EQ(twin->clumps, 20000);
    EXPECT_EQ(meadow->clumps, 0);
    EXPECT_EQ(meadow->fadeState, Meadow::FadingOut);
    meadow->animate(1.1f);
    EXPECT_EQ(meadow->fadeState, Meadow::Preparing);
    EXPECT_EQ(meadow->clumps, 20000);
    waitForJob(*meadow);
    meadow->animate(0.1f);
    board()->dispatch();
    EXPECT_EQ(atNewLevel, 2);
    meadow->animate(2.1f);
    board()->post(String("Meadow:Teardown"));
    board()->dispatch();
    meadow->animate(1.1f);
    ASSERT_EQ(meadow->fadeState, Meadow::Hidden);
    // No value and unknown levels: the stored level 1 again.
    for (const char* value : {static_cast<const char*>(nullptr), "-1", "6", "2147483647"}) {
        SCOPED_TRACE(value ? value : "no value");
        setLevel(value);
        EXPECT_EQ(meadow->clumps, 20000);
        EXPECT_EQ(meadow->extent, 30.0f);
        EXPECT_EQ(meadow->chosenProgram.get(), meadow->grassProgram.get());
        waitForJob(*meadow);
        meadow->animate(0.1f);
        board()->dispatch();
        meadow->animate(2.1f);
        meadow->teardown();
        meadow->animate(1.1f);
        ASSERT_EQ(meadow->fadeState, Meadow::Hidden);
    }
    EXPECT_EQ(atNewLevel, 6);
    EXPECT_EQ(meadow->terrain, nullptr) << "the meadow is no terrain";
}

// One long frame (a resumed machine, a coarse step) may carry the level
// script through the meadow's answer, its teardown and the next start while
// the fade has not moved: whatever was asked in whatever state, the meadow
// ends hidden after a teardown and every start is answered.
TEST_F(MeadowFake, TeardownsAndStartsInAnyStateReachTheirEnd) {
    const struct {
        const char* name;
        // Steps: 'S' start, 'T' teardown, 'J' wait for the job, digits:
        // animate that many seconds.
        const char* steps;
        int answers;
        int endState;
    } cases[] = {
        {"teardown while fading in", "SJ0T9", 1, Meadow::Hidden},
        {"teardown and start while fading in", "SJ0TS9J9", 2, Meadow::FadingIn},
        {"start while fading in, without a teardown", "SJ0S9J9", 2, Meadow::FadingIn},
        {"start while shown", "SJ09S9J9", 2, Meadow::FadingIn},
        {"teardown and start while fading out", "SJ09T0S9J9", 2, Meadow::FadingIn},
        {"teardown while preparing", "STJ09", 1, Meadow::Hidden},
        {"start while preparing", "SSJ09J9", 2, Meadow::FadingIn},
        {"the last of two waiting starts runs", "SJ0SS9J9", 2, Meadow::FadingIn},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        make();
        int answers = 0;
        int started = 0;
        for (const char* p = c.steps; *p; ++p) {
            if (*p == 'S') {
                meadow->start(
                    nullptr, 100 + started++, [&answers](const String&) { ++answers; }, Vec3f(), false, 10.0f);
            } else if (*p == 'T') {
                meadow->teardown();
            } else if (*p == 'J') {
                // Bounded: a start that was dropped posts no job to wait for.
                const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
                while (meadow->jobWord.load() == -1 && std::chrono::steady_clock::now() < until)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                ASSERT_NE(meadow->jobWord.load(), -1) << "no job to wait for at step " << (p - c.steps);
            } else {
                meadow->animate(float(*p - '0') + 0.01f);
            }
        }
        EXPECT_EQ(answers, c.answers);
        EXPECT_EQ(meadow->fadeState, c.endState);
        if (c.answers == 2) {
            EXPECT_EQ(meadow->clumps, 100 + started - 1) << "the latest start";
        }
    }
}

// ---------------------------------------------------------------------------
// Threads

TEST_F(MeadowFake, DestroyedDuringItsJobTheMeadowStopsBetweenPatches) {
    // The job body itself: a stop after two patches leaves the rest empty.
    make();
    layGrid(2, 30.0f, 400);
    int asked = 0;
    meadow->generatePatches(nullptr, [&asked]() { return ++asked > 2; });
    EXPECT_EQ(meadow->patches[1]->vertices.size(), 400u);
    EXPECT_TRUE(meadow->patches[2]->vertices.empty());
    EXPECT_TRUE(meadow->patches[3]->vertices.empty());
    meadow.reset();

    // A meadow destroyed while its job runs: the job sees the stop request
    // after the patch under way, the worker is joined, then the patches go.
    make();
    std::atomic<int> filled{0};
    Meadow* m = meadow.get();
    WorkerThread* worker = m->worker.get();
    std::mutex mutex;
    std::condition_variable first;
    meadow->afterPatch = [&](int) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            ++filled;
        }
        first.notify_all();
        while (!worker->stopRequested()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    meadow->start(nullptr, 10000000, nullptr, Vec3f(), true, 100.0f);
    Vector<RefPtr<GrassPatch>, 10> held = meadow->patches;
    {
        std::unique_lock<std::mutex> lock(mutex);
        first.wait(lock, [&]() { return filled.load() > 0; });
    }
    meadow.reset();
    EXPECT_EQ(filled.load(), 1);
    ASSERT_EQ(held.size(), 625u);
    EXPECT_EQ(held[0]->vertices.size(), 4u * 16000u);
    EXPECT_TRUE(held[1]->vertices.empty());
    EXPECT_TRUE(held[624]->vertices.empty());
}

TEST_F(MeadowFake, ThreadsGenerateWhileTheTerrainSwitchesLevel) {
    showTerrain(2);
    if (HasFatalFailure()) return;
    make();
    // Held: the job's heights are the level shown at the post, kept alive
    // by the job after the terrain has let them go.
    Latch latch;
    meadow->worker->post(latch.job());
    latch.waitStarted();
    std::weak_ptr<const Heightfield> level2 = terrain->heightSnapshot();
    meadow->start(terrain.get(), 20000, nullptr, Vec3f(), false, 30.0f);
    showTerrain(3);
    if (HasFatalFailure()) {
        latch.release();
        return;
    }
    const std::shared_ptr<const Heightfield> kept = level2.lock();
    ASSERT_TRUE(kept) << "the job holds the heights it was given";
    EXPECT_NE(kept.get(), terrain->heightSnapshot().get());
    latch.release();
    waitForJob(*meadow);
    for (const RefPtr<GrassPatch>& p : meadow->patches)
        for (size_t c = 0; c < p->vertices.size(); c += 4)
            ASSERT_EQ(p->vertices[c].z, kept->heightAt(p->vertices[c].x, p->vertices[c].y));

    // Free running: two meadows generate on their two workers while the
    // terrain switches levels on this thread.
    meadow->animate(0.1f);
    std::unique_ptr<Meadow> second(new Meadow());
    second->grassTextureDim = 2;
    meadow->animate(2.1f);
    meadow->teardown();
    meadow->animate(1.1f);
    ASSERT_EQ(meadow->fadeState, Meadow::Hidden);
    meadow->start(terrain.get(), 80000, nullptr, Vec3f(), true, 45.0f);
    second->start(terrain.get(), 80000, nullptr, Vec3f(), true, 45.0f);
    for (int level = 4; level <= 6 && meadow->jobWord.load() == -1; ++level) showTerrain(level);
    waitForJob(*meadow);
    waitForJob(*second);
    size_t total = 0;
    for (const RefPtr<GrassPatch>& p : second->patches) total += p->vertices.size() / 4;
    EXPECT_EQ(total, 79992u);
    second.reset();
}

}  // namespace
