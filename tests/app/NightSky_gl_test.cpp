// The night sky on real Mesa contexts, loaded from the main package's
// "nightsky.xml": nothing before the first resize; per level the pieces it
// draws (draws per label) and what the pixels show; the star field's
// generation, octant buckets, fractions and vertex-array objects; the
// twinkling stars' schedule and uploads; the noise cube and the space cube
// map read back from GL; and the night-sky level logic played headless to
// its end.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "EglFixture.h"
#include "EngineObjectLoaders.h"
#include "GLContextFixture.h"
#include "Graphics/DadozuRedez.h"
#include "Graphics/Moon.h"
#include "Graphics/PlanetNoiseTexture3d.h"
#include "Graphics/PlanetParams.h"
#include "Graphics/SpaceSphere.h"
#include "Graphics/StarParticleSystem.h"
#include "Graphics/TwinklingStars.h"
#include "Logic/LogicEngine.h"
#include "Logic/MessageBoard.h"
#include "Logic/MessageObserver.h"
#include "TestSupport.h"
#include "core/QuickXmlTreeVisitor.h"
#include "gl/GLFunctions.h"
#include "gl/GLStateImpl.h"
#include "gl/Texture.h"
#include "graphics/GraphicsEngine.h"
#include "graphics/MeshGraphics.h"
#include "graphics/RenderInfo.h"

namespace {

using kvtest::StderrCapture;

const char* const kSkyFiles[] = {
    "scenes/nightsky.xml", "scenes/astro.xml",     "scenes/astro_nebula.xml", "scenes/astro_galaxy.xml",
    "scenes/moon.xml",     "scenes/moon_mesh.xml", "meshes/moon.bin",         "meshes/nebula.bin",
    "meshes/galaxy.bin",   "textures/star.png",    "textures/supernova.png",  "textures/twinkle.png",
    "textures/nebula.png", "textures/galaxy.png",  "textures/moon.png",       "shaders/astro.frag"};
const char* const kSkyPrograms[] = {"starparticle",
                                    "starparticle_material",
                                    "starparticle_colormaterial",
                                    "supernovaparticle",
                                    "supernovaparticle_material",
                                    "supernovaparticle_colormaterial",
                                    "twinkle",
                                    "skysphere",
                                    "space_sphere",
                                    "space_sphere_colmat",
                                    "color",
                                    "dull",
                                    "moon",
                                    "MoonGlow"};

class NightSkyOnContext : public kvtest::GLContextFixture {
protected:
    void SetUp() override {
        kvtest::GLContextFixture::SetUp();
        if (HasFatalFailure()) return;
        for (const char* path : kSkyFiles) addMain(path);
        for (const char* program : kSkyPrograms) {
            addMain((std::string("shaders/") + program + ".vert").c_str());
            addMain((std::string("shaders/") + program + ".frag").c_str());
        }
        engine.reset(new GraphicsEngine(&system, context.get(), "world"));
        logic.reset(new LogicEngine(&system, "world"));
        info.setGLContext(context.get());
        info.setScreen(Width, Height, 1.0f);
        look(Vec3f(1.0f, 0.0f, 0.0f));
        context->enableLog();
        context->setCountDrawsPerName(true);
        context->setCountPrimitivesPerName(true);
    }
    void TearDown() override {
        EXPECT_EQ(gl.GetError(), GLenum(GL_NO_ERROR));
        levelLoader.reset();
        loader.reset();
        logic.reset();
        engine.reset();
        context->setCountDrawsPerName(false);
        context->setCountPrimitivesPerName(false);
        GLStateImpl::drawsPerName().clear();
        GLStateImpl::primitivesPerName().clear();
        kvtest::GLContextFixture::TearDown();
    }

    void addMain(const char* path) {
        std::string bytes = kvtest::mainPackageFile(path);
        ASSERT_FALSE(bytes.empty()) << path;
        system.add(path, bytes);
    }

    // Loads the sky from the main package's sub-scene, with the star count
    // replaced when stars is not negative.
    DadozuRedez* loadSky(int stars = -1) {
        if (stars >= 0) {
            std::string xml = kvtest::mainPackageFile("scenes/nightsky.xml");
            std::string from = "nrOfStars=\"65536\"";
            size_t at = xml.find(from);
            EXPECT_NE(at, std::string::npos);
            xml.replace(at, from.size(), "nrOfStars=\"" + std::to_string(stars) + "\"");
            system.add("scenes/nightsky.xml", xml);
        }
        loader.reset(new EngineObjectLoader<GraphicsBase>(&system, engine.get()));
        StderrCapture log;
        EXPECT_EQ(loader->load("world", "scenes/nightsky.xml"), 0);
        EXPECT_EQ(log.text(), "");
        return dynamic_cast<DadozuRedez*>(engine->findGraphics("NightSky"));
    }

    void look(const Vec3f& direction) {
        info.setCamera(Vec3f(0, 0, 0), direction, std::fabs(direction.z) > 0.9f ? Vec3f(0, 1, 0) : Vec3f(0, 0, 1), 1.0f,
                       1000.0f, 60.0f, 1.0f);
    }

    // Draws of each label in one pass of the sky (glare or not) over a
    // black, cleared frame.
    std::map<std::string, int> drawPass(DadozuRedez* sky, bool glare) {
        GLStateImpl::drawsPerName().clear();
        GLStateImpl::primitivesPerName().clear();
        gl.ClearColor(0, 0, 0, 1);
        gl.DepthMask(GL_TRUE);
        gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        if (glare)
            sky->renderGlare(info);
        else
            sky->render(info);
        std::map<std::string, int> counts;
        for (auto& e : GLStateImpl::drawsPerName()) counts[e.key.c_str()] = e.value;
        return counts;
    }

    // Steps the sky (and the moon and twinkling stars with it).
    static void run(DadozuRedez* sky, float seconds) {
        for (float t = 0; t < seconds; t += 0.1f) sky->animate(0.1f);
    }

    struct PixelStats {
        int bright = 0;
        int lit = 0;
        int darkest = 255 * 3;
        int brightest = 0;
    };
    PixelStats pixels() {
        PixelStats s;
        std::vector<uint8_t> p = readPixels();
        for (size_t i = 0; i < p.size(); i += 4) {
            int sum = p[i] + p[i + 1] + p[i + 2];
            s.darkest = std::min(s.darkest, sum);
            s.brightest = std::max(s.brightest, sum);
            if (sum > 0) ++s.lit;
            if (sum > 150) ++s.bright;
        }
        return s;
    }

    std::unique_ptr<GraphicsEngine> engine;
    std::unique_ptr<LogicEngine> logic;
    std::unique_ptr<EngineObjectLoader<GraphicsBase>> loader;
    std::unique_ptr<EngineObjectLoader<LogicBase>> levelLoader;
    RenderInfo info;
};

TEST_F(NightSkyOnContext, NothingIsDrawnBeforeTheFirstResize) {
    DadozuRedez* sky = loadSky();
    ASSERT_TRUE(sky);
    EXPECT_FALSE(sky->ready);
    EXPECT_FALSE(sky->stars);
    {
        // A GL error left pending by someone else is reported and drawing
        // goes on.
        gl.Enable(0x7FFF);
        StderrCapture log;
        sky->render(info);
        EXPECT_NE(log.text().find("] no\n"), std::string::npos) << log.text();
        EXPECT_EQ(gl.GetError(), GLenum(GL_NO_ERROR));
    }
    sky->moonrise(0.0f, 0.0f, 30.0f, 0.0f);
    for (int level : {DadozuRedez::Stars, DadozuRedez::Twinkling, DadozuRedez::StarSpheres}) {
        sky->setLevel(DadozuRedez::Level(level));
        run(sky, 2.0f);
        EXPECT_TRUE(drawPass(sky, false).empty());
        EXPECT_TRUE(drawPass(sky, true).empty());
        sky->renderDeferredChannel(info, 0);
        sky->renderDeferredChannel(info, 3);
        sky->renderDeferred(info);
        EXPECT_TRUE(GLStateImpl::drawsPerName().size() == 0);
        EXPECT_EQ(pixels().lit, 0);
    }
    // The resize keeps level, fade and clock.
    float fade = sky->fade, clock = sky->clock;
    engine->notifyResize(info);
    EXPECT_TRUE(sky->ready);
    EXPECT_EQ(sky->level, DadozuRedez::StarSpheres);
    EXPECT_EQ(sky->fade, fade);
    EXPECT_EQ(sky->clock, clock);
}

// Without a GL context the sky registers itself, so that its logic finds
// it, says so once and builds and draws nothing at any level.
TEST_F(NightSkyOnContext, WithoutAGLContextItIsRegisteredAndStaysDark) {
    GraphicsEngine bare(&system, nullptr, "world");
    const std::string xml = "<DadozuRedez name=\"sky\"/>";
    QuickXmlTreeVisitor v(reinterpret_cast<const uint8_t*>(xml.data()), xml.size(), nullptr, nullptr);
    ASSERT_TRUE(v.enter("DadozuRedez"));
    DadozuRedez sky;
    StderrCapture log;
    EXPECT_EQ(sky.initialize(&system, nullptr, &bare, v, false), 0);
    std::string text = log.text();
    EXPECT_NE(text.find("DadozuRedez sky: no GL context to build the sky with"), std::string::npos) << text;
    EXPECT_EQ(bare.findGraphics("sky"), &sky);
    EXPECT_FALSE(sky.moon || sky.twinklingStars || sky.astro);
    bare.notifyResize(info);
    EXPECT_FALSE(sky.ready);
    EXPECT_FALSE(sky.stars);
    sky.moonrise(0.0f, 0.0f, 30.0f, 10.0f);
    for (int level : {DadozuRedez::Stars, DadozuRedez::Twinkling, DadozuRedez::StarSpheres}) {
        sky.setLevel(DadozuRedez::Level(level));
        sky.animate(1.0f);
        EXPECT_TRUE(drawPass(&sky, false).empty());
        EXPECT_TRUE(drawPass(&sky, true).empty());
        EXPECT_EQ(pixels().lit, 0);
    }
}

TEST_F(NightSkyOnContext, EachLevelDrawsItsPieces) {
    DadozuRedez* sky = loadSky();
    ASSERT_TRUE(sky);
    engine->notifyResize(info);
    ASSERT_EQ(sky->astro->meshes.size(), 2u);
    ASSERT_EQ(sky->moon->meshes.size(), 1u);
    typedef std::map<std::string, int> Counts;
    // Looking along +x the four buckets of positive x are drawn.
    struct Case {
        int level;
        Counts draws;
        Counts glare;
    } cases[] = {
        {DadozuRedez::Nothing, {}, {}},
        {DadozuRedez::FewStars, {{"StarParticleSystem", 4}}, {{"StarParticleSystem", 4}}},
        {DadozuRedez::Stars, {{"StarParticleSystem", 4}}, {{"StarParticleSystem", 4}}},
        {DadozuRedez::StarsWithSkybox,
         {{"StarParticleSystem", 4}, {"DadozuRedez::SkySphere", 1}},
         {{"StarParticleSystem", 4}}},
        {DadozuRedez::Supernovae,
         {{"StarParticleSystem", 8}, {"DadozuRedez::SkySphere", 1}},
         {{"StarParticleSystem", 4}}},
        {DadozuRedez::DeepSky,
         {{"StarParticleSystem", 8}, {"DadozuRedez::SkySphere", 1}, {"Nebula", 1}, {"Galaxy", 1}},
         {{"StarParticleSystem", 4}}},
        {DadozuRedez::Twinkling,
         {{"StarParticleSystem", 8},
          {"DadozuRedez::SkySphere", 1},
          {"Nebula", 1},
          {"Galaxy", 1},
          {"TwinklingStars", 1}},
         {{"StarParticleSystem", 4}, {"TwinklingStars", 1}}},
        {DadozuRedez::PrimordialDarkness,
         {{"StarParticleSystem", 8},
          {"DadozuRedez::SkySphere", 1},
          {"Nebula", 1},
          {"Galaxy", 1},
          {"TwinklingStars", 1}},
         {{"StarParticleSystem", 4}, {"TwinklingStars", 1}}},
        {DadozuRedez::StarSpheres, {{"StarParticleSystem", 4}, {"Space Sphere", 1}}, {{"StarParticleSystem", 4}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(DadozuRedez::kLevelNames[c.level]);
        sky->setLevel(DadozuRedez::Level(c.level));
        run(sky, 1.0f);
        EXPECT_EQ(drawPass(sky, false), c.draws);
        EXPECT_EQ(drawPass(sky, true), c.glare);
    }
    // Darkness twice: only the dome is drawn again, fading from full.
    sky->setLevel(DadozuRedez::PrimordialDarkness);
    sky->setLevel(DadozuRedez::PrimordialDarkness);
    EXPECT_EQ(drawPass(sky, false), (Counts{{"DadozuRedez::SkySphere", 1}}));

    // The risen moon shows at Nothing, with the glow program in the glare
    // pass, and not under the star shell.
    sky->setLevel(DadozuRedez::Nothing);
    sky->moonrise(0.0f, 0.0f, 10.0f, 5.0f);
    run(sky, 3.0f);
    EXPECT_EQ(drawPass(sky, false), (Counts{{"Moon", 1}}));
    // The moon spins at 4 degrees per second of its clock, stands where its
    // arc has brought it, 100 times its mesh's size.
    MeshGraphics& moonMesh = *sky->moon->meshes[0];
    EXPECT_NEAR(moonMesh.rotation.w, 4.0f * sky->moon->clock, 1e-3f);
    EXPECT_EQ(moonMesh.rotation.z, 1.0f);
    Vec3f at = sky->moon->currentPosition();
    EXPECT_EQ(moonMesh.position.x, at.x);
    EXPECT_EQ(moonMesh.position.z, at.z);
    EXPECT_EQ(moonMesh.scale.y, 100.0f);
    EXPECT_EQ(drawPass(sky, true), (Counts{{"Moon", 1}}));
    // The glare pass colours it with the sky's glow colour.
    EXPECT_NEAR(moonMesh.color.x, 0.9f, 1e-6f);
    EXPECT_NEAR(moonMesh.color.z, 0.7f, 1e-6f);
    sky->setLevel(DadozuRedez::StarSpheres);
    EXPECT_EQ(drawPass(sky, false).count("Moon"), 0u);
    GLStateImpl::drawsPerName().clear();
    sky->renderObstructor(info);
    EXPECT_EQ(GLStateImpl::drawsPerName().get("Moon"), 1);

    // The deferred paths: the colour channel draws what render draws, the
    // material channel and the multiple-render-target pass the shell.
    GLStateImpl::drawsPerName().clear();
    sky->renderDeferredChannel(info, 3);
    EXPECT_EQ(GLStateImpl::drawsPerName().get("Space Sphere"), 1);
    EXPECT_EQ(GLStateImpl::drawsPerName().get("StarParticleSystem"), 4);
    GLStateImpl::drawsPerName().clear();
    sky->renderDeferredChannel(info, 1);
    EXPECT_TRUE(GLStateImpl::drawsPerName().size() == 0);
    if (context->capabilities().multipleRenderTargets) {
        sky->renderDeferred(info);
        EXPECT_EQ(GLStateImpl::drawsPerName().get("Space Sphere"), 1);
        EXPECT_EQ(GLStateImpl::drawsPerName().get("StarParticleSystem"), 4);
    }
}

TEST_F(NightSkyOnContext, BrokenMeshListsLeaveTheSkyWithoutDeepSkyAndMoon) {
    system.remove("scenes/astro.xml");
    system.add("scenes/moon.xml", "<Graphics><Include file=\"lost_moon.xml\"/></Graphics>");
    loader.reset(new EngineObjectLoader<GraphicsBase>(&system, engine.get()));
    StderrCapture log;
    EXPECT_EQ(loader->load("world", "scenes/nightsky.xml"), 0);
    std::string text = log.text();
    EXPECT_NE(text.find("astro.xml"), std::string::npos) << text;
    EXPECT_NE(text.find("lost_moon.xml"), std::string::npos) << text;
    DadozuRedez* sky = dynamic_cast<DadozuRedez*>(engine->findGraphics("NightSky"));
    ASSERT_TRUE(sky);
    EXPECT_EQ(sky->astro->meshes.size(), 0u);
    EXPECT_EQ(sky->moon->meshes.size(), 0u);
    engine->notifyResize(info);
    sky->setLevel(DadozuRedez::Twinkling);
    sky->moonrise(0.0f, 0.0f, 10.0f, 0.0f);
    run(sky, 1.0f);
    std::map<std::string, int> draws = drawPass(sky, false);
    EXPECT_EQ(draws.count("Nebula") + draws.count("Galaxy") + draws.count("Moon"), 0u);
    EXPECT_EQ(draws["TwinklingStars"], 1);
}

TEST_F(NightSkyOnContext, TheSkyLooksLikeANightSky) {
    DadozuRedez* sky = loadSky(60);
    ASSERT_TRUE(sky);
    engine->notifyResize(info);
    // Star directions and brightnesses are random: look straight at the
    // first star of each bucket in turn until one view shows a bright one
    // (a single star may be too faint to light a pixel).
    sky->setLevel(DadozuRedez::Stars);
    PixelStats stars;
    for (const RefPtr<StarBucket>& b : sky->stars->buckets) {
        if (b->vertexCount == 0) continue;
        float star[4] = {0, 0, 0, 0};
        b->buffer.bind(context.get());
        gl.GetBufferSubData(GL_ARRAY_BUFFER, 0, sizeof star, star);
        look(normalize(Vec3f(star[0], star[1], star[2])));
        run(sky, 2.5f);
        drawPass(sky, false);
        stars = pixels();
        if (stars.bright > 0) break;
    }
    // A dark background with bright points.
    EXPECT_EQ(stars.darkest, 0);
    EXPECT_GT(stars.bright, 0);
    EXPECT_LT(stars.bright, Width * Height / 4);
    EXPECT_GT(GLStateImpl::primitivesPerName().get("StarParticleSystem"), 0);

    // Few stars: 1% of each bucket; fewer points light fewer pixels.
    sky->setLevel(DadozuRedez::FewStars);
    run(sky, 2.5f);
    drawPass(sky, false);
    EXPECT_LT(GLStateImpl::primitivesPerName().get("StarParticleSystem"), 8);
    EXPECT_LE(pixels().lit, stars.lit);

    // Under the dome no pixel is black: the purple gradient fills the sky.
    sky->setLevel(DadozuRedez::StarsWithSkybox);
    run(sky, 2.5f);
    drawPass(sky, false);
    PixelStats dome = pixels();
    EXPECT_GT(dome.darkest, 0);
    EXPECT_GT(dome.brightest, dome.darkest);

    // The star shell in front of the nebula: the backdrop is coloured.
    sky->setLevel(DadozuRedez::StarSpheres);
    run(sky, 4.5f);
    drawPass(sky, false);
    EXPECT_GT(pixels().lit, 0);

    sky->setLevel(DadozuRedez::Nothing);
    EXPECT_EQ((drawPass(sky, false), pixels().lit), 0);
}

// Day over the terrain: with no night level shown, the daylight dome fades
// in behind the scene (a blue zenith, a paler horizon, no black pixel) and
// out again when night falls.
TEST_F(NightSkyOnContext, DaylightFadesADaySkyInAndOut) {
    DadozuRedez* sky = loadSky(60);
    ASSERT_TRUE(sky);
    engine->notifyResize(info);
    sky->setLevel(DadozuRedez::Nothing);
    EXPECT_EQ((drawPass(sky, false), pixels().lit), 0);
    sky->setDaylight(true);
    run(sky, 2.5f);
    look(Vec3f(0, 0, 1));
    drawPass(sky, false);
    PixelStats zenith = pixels();
    EXPECT_EQ(zenith.lit, Width * Height);
    const uint32_t up = pixel(Width / 2, Height / 2);
    EXPECT_GT((up >> 8) & 0xff, (up >> 24) & 0xff) << std::hex << up << " is not blue";
    look(Vec3f(1, 0, 0));
    drawPass(sky, false);
    EXPECT_GT(pixels().darkest, zenith.darkest) << "the horizon is paler than the zenith";
    sky->setDaylight(false);
    run(sky, 2.5f);
    EXPECT_EQ((drawPass(sky, false), pixels().lit), 0);
}

TEST_F(NightSkyOnContext, DeepSkyPicturesAndTheMoonShow) {
    DadozuRedez* sky = loadSky();
    ASSERT_TRUE(sky);
    engine->notifyResize(info);
    ASSERT_EQ(sky->astro->meshes.size(), 2u);
    // Straight at the nebula: the deep-sky pictures ramp in from nothing
    // when the level starts (the supernovae of that level would fill this
    // small frame, so the pictures are drawn alone).
    info.setCamera(Vec3f(0, 0, 0), normalize(sky->astro->meshes[0]->position), Vec3f(0, 0, 1), 1.0f, 1000.0f, 12.0f,
                   1.0f);
    auto picture = [&]() {
        gl.ClearColor(0, 0, 0, 1);
        gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        sky->astro->render(info, sky->clock, 1.0f);
        return pixels();
    };
    sky->setLevel(DadozuRedez::DeepSky);
    EXPECT_EQ(picture().lit, 0);
    run(sky, 3.5f);
    PixelStats nebula = picture();
    EXPECT_GT(nebula.lit, Width * Height / 2);
    EXPECT_GT(nebula.brightest, 60);

    // A narrow view at the risen moon, alone at level Nothing: a lit disc
    // in a black sky.
    sky->setLevel(DadozuRedez::Nothing);
    sky->moonrise(40.0f, 0.0f, 20.0f, 0.0f);
    Vec3f moon = sky->moon->currentPosition();
    info.setCamera(Vec3f(0, 0, 0), normalize(moon), Vec3f(0, 0, 1), 1.0f, 1000.0f, 8.0f, 1.0f);
    drawPass(sky, false);
    EXPECT_NE(pixel(Width / 2, Height / 2) & 0xFFFFFF00u, 0u);
    EXPECT_EQ(pixel(0, 0) & 0xFFFFFF00u, 0u);
}

TEST_F(NightSkyOnContext, StarFieldGenerationBucketsAndUpload) {
    DadozuRedez* sky = loadSky(3000);
    ASSERT_TRUE(sky);
    engine->notifyResize(info);
    // Reads every record of a system back from its buffers, checking that
    // each lies in its bucket's octant and that the CPU lists are empty.
    auto readBack = [&](const RefPtr<StarParticleSystem>& p, int floatsPerRecord) {
        std::vector<std::vector<float>> records;
        for (int k = 0; k < StarParticleSystem::kBuckets; ++k) {
            StarBucket& b = *p->buckets[k];
            EXPECT_TRUE(b.stars.empty() && b.supernovae.empty());
            // Their heap blocks are freed too.
            EXPECT_LE(b.stars.cap, 10u);
            EXPECT_LE(b.supernovae.cap, 10u);
            std::vector<float> data(size_t(b.vertexCount) * floatsPerRecord);
            b.buffer.bind(context.get());
            if (!data.empty()) gl.GetBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(data.size() * 4), data.data());
            for (int i = 0; i < b.vertexCount; ++i) {
                std::vector<float> r(data.begin() + i * floatsPerRecord, data.begin() + (i + 1) * floatsPerRecord);
                EXPECT_EQ(StarParticleSystem::octantOf(Vec3f(r[0], r[1], r[2])), k);
                records.push_back(r);
            }
        }
        return records;
    };
    // Sizes and colours, sorted, are the same on every generation; so are
    // the distances, up to the rounding of direction times distance.
    struct Traits {
        std::vector<std::vector<float>> sizesAndColours;
        std::vector<float> distances;
    };
    auto traits = [](const std::vector<std::vector<float>>& records) {
        Traits t;
        for (const std::vector<float>& r : records) {
            t.sizesAndColours.push_back(std::vector<float>(r.begin() + 3, r.end()));
            t.distances.push_back(std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]));
        }
        std::sort(t.sizesAndColours.begin(), t.sizesAndColours.end());
        std::sort(t.distances.begin(), t.distances.end());
        return t;
    };
    auto sameTraits = [](const Traits& a, const Traits& b) {
        EXPECT_EQ(a.sizesAndColours, b.sizesAndColours);
        ASSERT_EQ(a.distances.size(), b.distances.size());
        for (size_t i = 0; i < a.distances.size(); ++i) ASSERT_NEAR(a.distances[i], b.distances[i], 1e-3f) << i;
    };
    auto stars = readBack(sky->stars, 4);
    auto novae = readBack(sky->supernovae, 7);
    auto shell = readBack(sky->starSpheres, 4);
    EXPECT_EQ(stars.size(), 3000u);
    EXPECT_EQ(novae.size(), 2000u);
    EXPECT_EQ(shell.size(), 6000u);
    for (const auto& r : stars) {
        EXPECT_NEAR(std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]), 380.0f, 0.01f);
        EXPECT_GE(r[3], 1.0f);
    }
    // Each supernova has one of the three palette colours at 45%, and all
    // three occur.
    const float palette[3][3] = {{1.0f, 0.8f, 0.8f}, {1.0f, 1.0f, 0.8f}, {0.8f, 0.8f, 1.0f}};
    int seen[3] = {0, 0, 0};
    for (const auto& r : novae) {
        int match = -1;
        for (int k = 0; k < 3; ++k)
            if (r[4] == palette[k][0] * 0.45f && r[5] == palette[k][1] * 0.45f && r[6] == palette[k][2] * 0.45f)
                match = k;
        ASSERT_GE(match, 0);
        ++seen[match];
    }
    for (int n : seen) EXPECT_GT(n, 500);
    auto starTraits = traits(stars), novaTraits = traits(novae), shellTraits = traits(shell);

    engine->notifyResize(info);
    sameTraits(traits(readBack(sky->stars, 4)), starTraits);
    sameTraits(traits(readBack(sky->supernovae, 7)), novaTraits);
    sameTraits(traits(readBack(sky->starSpheres, 4)), shellTraits);
    // The shell's distances spread around the field's radius.
    EXPECT_LT(shellTraits.distances.front(), 300.0f);
    EXPECT_GT(shellTraits.distances.back(), 460.0f);
    // The directions are new.
    EXPECT_NE(readBack(sky->stars, 4), stars);
}

// A field of no stars uploads empty buckets and draws them without error.
TEST_F(NightSkyOnContext, AFieldOfNoStarsIsEmptyAndDrawsNothing) {
    DadozuRedez* sky = loadSky(0);
    ASSERT_TRUE(sky);
    engine->notifyResize(info);
    ASSERT_TRUE(sky->ready);
    for (const RefPtr<StarParticleSystem>* p : {&sky->stars, &sky->starSpheres}) {
        ASSERT_TRUE(*p);
        for (const RefPtr<StarBucket>& b : (*p)->buckets) EXPECT_EQ(b->vertexCount, 0);
    }
    sky->setLevel(DadozuRedez::Stars);
    run(sky, 3.0f);
    drawPass(sky, false);
    EXPECT_EQ(GLStateImpl::primitivesPerName().get("StarParticleSystem"), 0);
    EXPECT_EQ(gl.GetError(), GLenum(GL_NO_ERROR));
}

TEST_F(NightSkyOnContext, FractionsTruncatePerBucketAndEachProgramGetsItsVertexArray) {
    StarParticleSystem p(&system, context.get(), String("starparticle"), String("star.png"), 0x2F10);
    for (RefPtr<StarBucket>& b : p.buckets) b = RefPtr<StarBucket>(new StarBucket());
    // Seven stars straight ahead (+x), none elsewhere.
    for (int i = 0; i < 7; ++i) {
        StarVertex v;
        v.position = Vec3f(380.0f, 1.0f + i, 1.0f);
        p.buckets[StarParticleSystem::octantOf(v.position)]->stars.push_back(v);
    }
    p.upload(context.get());
    StarBucket& ahead = *p.buckets[7];
    EXPECT_EQ(ahead.vertexCount, 7);
    struct Case {
        float fraction;
        int vertices;
    } cases[] = {{0.0f, 0}, {0.5f, 3}, {0.99f, 6}, {1.0f, 7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fraction);
        GLStateImpl::drawsPerName().clear();
        GLStateImpl::primitivesPerName().clear();
        p.draw(info, c.fraction, 1.0f, 1.0f);
        // Four visible buckets, each one draw, even when empty.
        EXPECT_EQ(GLStateImpl::drawsPerName().get("StarParticleSystem"), 4);
        EXPECT_EQ(GLStateImpl::primitivesPerName().get("StarParticleSystem"), c.vertices);
    }
    p.drawMaterial(info, 1.0f, 1.0f, 1.0f);
    bool vertexArrays = context->capabilities().vertexArrayObjects;
    EXPECT_EQ(ahead.vertexArrays.size(), 2u);
    for (auto& e : ahead.vertexArrays) EXPECT_EQ(e.value->vao != 0, vertexArrays);
    // Buckets behind the camera met no program.
    EXPECT_EQ(p.buckets[0]->vertexArrays.size(), 0u);
    EXPECT_EQ(bool(p.colorMaterialProgram), context->capabilities().multipleRenderTargets);
}

TEST_F(NightSkyOnContext, TwinklingScheduleBumpAndUploads) {
    TwinklingStars twinkling;
    {
        StderrCapture log;
        twinkling.init(context.get(), &system, 10);
        EXPECT_EQ(log.text(), "");
    }
    TwinkleField& f = *twinkling.field;
    ASSERT_EQ(f.states.size(), 10u);
    EXPECT_EQ(f.drawCount, 60);
    EXPECT_EQ(f.interval, 2.0f);
    for (int i = 0; i < 10; ++i) EXPECT_NEAR(f.states[i].nextTime, 0.2f * i, 1e-6f);
    EXPECT_EQ(f.uploads, 1);

    // Star 0 starts in the first step (no size changed yet: no upload),
    // swells in the next.
    twinkling.animate(0.01f);
    EXPECT_EQ(f.states[0].twinkling, 1);
    EXPECT_EQ(f.uploads, 1);
    float duration = f.states[0].duration;
    EXPECT_GE(duration, 0.5f);
    EXPECT_LE(duration, 1.0f);
    twinkling.animate(duration / 2);
    EXPECT_NEAR(f.vertices[0].size, 5.0f, 0.05f);
    EXPECT_EQ(f.vertices[3].size, f.vertices[0].size);
    EXPECT_EQ(f.uploads, 2);
    // The GPU has the new size.
    float gpu[8];
    f.vertexBuffer.bind(context.get());
    gl.GetBufferSubData(GL_ARRAY_BUFFER, 0, sizeof gpu, gpu);
    EXPECT_EQ(gpu[7], f.vertices[0].size);

    // After its twinkle the star rests and waits for its next slot, 2 s on.
    twinkling.animate(duration);
    EXPECT_EQ(f.states[0].twinkling, 0);
    EXPECT_EQ(f.vertices[0].size, 0.0f);
    EXPECT_NEAR(f.states[0].nextTime, 2.0f, 1e-5f);

    GLStateImpl::drawsPerName().clear();
    twinkling.render(info, 1.0f);
    EXPECT_EQ(GLStateImpl::drawsPerName().get("TwinklingStars"), 1);
}

// Once a twinkle is over and its star rests, steps without a twinkle upload
// nothing; a step longer than the cycle reschedules every star into the
// next cycle without a bad star.
TEST_F(NightSkyOnContext, TwinklingUploadsOnlyRealChangesAndSurvivesALongStep) {
    TwinklingStars twinkling;
    twinkling.init(context.get(), &system, 2);
    TwinkleField& f = *twinkling.field;
    // Only star 0 twinkles.
    f.states[1].nextTime = 1e9f;
    twinkling.animate(0.01f);
    ASSERT_EQ(f.states[0].twinkling, 1);
    float duration = f.states[0].duration;
    twinkling.animate(duration / 2);
    twinkling.animate(duration);
    ASSERT_EQ(f.states[0].twinkling, 0);
    ASSERT_EQ(f.vertices[0].size, 0.0f);
    int uploads = f.uploads;
    for (int i = 0; i < 10; ++i) twinkling.animate(0.05f);
    EXPECT_EQ(f.uploads, uploads);

    TwinklingStars later;
    later.init(context.get(), &system, 10);
    TwinkleField& g = *later.field;
    StderrCapture log;
    for (float step : {5.0f, 7.0f, 0.01f}) {
        later.animate(step);
        for (const TwinkleState& s : g.states) {
            if (s.twinkling) continue;
            EXPECT_GE(s.nextTime, g.clock);
            EXPECT_LE(s.nextTime, g.clock + g.interval);
        }
    }
    EXPECT_EQ(log.text().find("Bad star!"), std::string::npos) << log.text();
}

// One star at the peak of its twinkle, looked at straight on through a
// narrow lens so that its quad spans nine tenths of the frame: the sparkle
// lights the middle, and the quad's corners, where the sprite is
// transparent, add nothing to the background (the blend's constant alpha
// does not mask the quad: the sprite's own alpha must).
TEST_F(NightSkyOnContext, ATwinklingStarsQuadShowsOnlyItsSparkle) {
    TwinklingStars twinkling;
    twinkling.init(context.get(), &system, 2);
    TwinkleField& f = *twinkling.field;
    for (int corner = 0; corner < 8; ++corner) f.vertices[corner].size = corner < 4 ? 5.0f : 0.0f;
    f.upload(context.get());
    const Vec3f star = f.vertices[0].position;
    // Half the quad over the distance is the tangent of nine tenths of the
    // half field of view.
    const float halfFov = std::atan(5.0f / star.length() / 0.9f);
    info.setCamera(Vec3f(0, 0, 0), normalize(star),
                   std::fabs(star.z) > 0.9f * star.length() ? Vec3f(0, 1, 0) : Vec3f(0, 0, 1), 1.0f, 1000.0f,
                   2.0f * halfFov * 180.0f / float(M_PI), 1.0f);
    const uint32_t background = 0x000080ffu;
    gl.ClearColor(0, 0, 128.0f / 255.0f, 1);
    gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    twinkling.render(info, 1.0f);
    const uint32_t middle = pixel(Width / 2, Height / 2);
    EXPECT_GT((middle >> 24) & 0xff, 128u) << std::hex << middle;
    // The pixels just inside the quad's corners (the quad covers pixels 1
    // to 14 of 16).
    const struct { int x, y; } corners[] = {{1, 1}, {Width - 2, 1}, {1, Height - 2}, {Width - 2, Height - 2}};
    for (const auto& c : corners)
        EXPECT_EQ(pixel(c.x, c.y) & 0xffffff00u, background & 0xffffff00u) << c.x << ", " << c.y;
}

TEST_F(NightSkyOnContext, TwinklingCountLimitAndDegenerateCounts) {
    struct Case {
        int count;
        size_t stars;
        bool logged;
    } cases[] = {{10923, 10922, true}, {20000, 10922, true}, {10922, 10922, false},
                 {1, 1, false},        {0, 0, false},        {-3, 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        TwinklingStars t;
        StderrCapture log;
        t.init(context.get(), &system, c.count);
        EXPECT_EQ(t.field->states.size(), c.stars);
        EXPECT_EQ(log.text().find("Twinkling stars: Sorry, you can only have 10922 stars (you asked for " +
                                  std::to_string(c.count) + ")") != std::string::npos,
                  c.logged);
        for (int i = 0; i < 30; ++i) t.animate(0.1f);
        if (c.stars <= 1) {
            // A single star never twinkles, and nothing changes: no upload
            // after the first.
            if (c.stars == 1) {
                EXPECT_EQ(t.field->states[0].twinkling, 0);
            }
            EXPECT_EQ(t.field->uploads, 1);
            EXPECT_NEAR(t.field->clock, 3.0f, 1e-4f);
        }
    }
}

TEST_F(NightSkyOnContext, NoiseCubeTextureHoldsTheCpuBytes) {
    RefPtr<PlanetNoiseTexture3d> cube = PlanetNoiseTexture3d::createStatic(context.get(), 64);
    RefPtr<PlanetNoiseTexture3d> again = PlanetNoiseTexture3d::createStatic(context.get(), 64);
    RefPtr<PlanetNoiseTexture3d> data = PlanetNoiseTexture3d::createDataOnly(64, 42);
    const size_t bytes = size_t(4) * 64 * 64 * 64;
    EXPECT_EQ(std::memcmp(cube->texelData(), data->texelData(), bytes), 0);
    EXPECT_EQ(std::memcmp(cube->texelData(), again->texelData(), bytes), 0);
    ASSERT_TRUE(cube->texture);
    std::vector<uint8_t> gpu(bytes);
    gl.BindTexture(GL_TEXTURE_3D, cube->texture->glName());
    gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
    gl.GetTexImage(GL_TEXTURE_3D, 0, GL_RGBA, GL_UNSIGNED_BYTE, gpu.data());
    EXPECT_EQ(std::memcmp(gpu.data(), cube->texelData(), bytes), 0);
    GLint wrap = 0;
    gl.GetTexParameteriv(GL_TEXTURE_3D, GL_TEXTURE_WRAP_R, &wrap);
    EXPECT_EQ(wrap, GL_REPEAT);

    kvtest::DebugLog debug;
    StderrCapture log;
    RefPtr<PlanetNoiseTexture3d> waving = PlanetNoiseTexture3d::createWaving(context.get(), 4, 2.0f);
    EXPECT_NE(log.text().find("Upload to dynamic texture"), std::string::npos);
    for (size_t i = 0; i < 256; ++i) ASSERT_EQ(waving->texelData()[i], 0);
    waving->updateWaving(0.5f);
    // Channel R follows the sine of its phase, G the cosine.
    for (size_t i : {0, 1, 100, 101}) {
        double wave = (i & 1) ? std::cos(double(waving->phaseData()[i])) : std::sin(double(waving->phaseData()[i]));
        EXPECT_NEAR(int8_t(waving->texelData()[i]), wave * 127.0, 1.0) << i;
    }
    // The texture is unsigned normalised: the uploaded signed bytes arrive
    // with their negative half clamped to 0.
    std::vector<uint8_t> unorm(256);
    gl.BindTexture(GL_TEXTURE_3D, waving->texture->glName());
    gl.GetTexImage(GL_TEXTURE_3D, 0, GL_RGBA, GL_UNSIGNED_BYTE, unorm.data());
    for (size_t i = 0; i < 256; ++i) {
        int b = int8_t(waving->texelData()[i]);
        ASSERT_NEAR(unorm[i], b > 0 ? b * 255.0 / 127.0 : 0.0, 1.01) << i;
    }
    gl.BindTexture(GL_TEXTURE_3D, 0);
    context->setTextureBinding(GL_TEXTURE_3D, GL_TEXTURE0, 0);
}

// Loading the sky computes nothing of the last level's backdrop: its second
// level starts the space cube map's worker, and a step after the worker is
// done uploads the faces.
TEST_F(NightSkyOnContext, TheSpaceCubeMapIsComputedFromTheSecondLevelNotAtLoad) {
    DadozuRedez* sky = loadSky();
    ASSERT_TRUE(sky && sky->spaceSphere && sky->spaceSphere->cubeMap);
    SpaceCubeMap& cube = *sky->spaceSphere->cubeMap;
    EXPECT_FALSE(cube.texture);
    sky->animate(0.1f);
    EXPECT_FALSE(cube.computed());
    sky->setLevel(DadozuRedez::FewStars);
    sky->setLevel(DadozuRedez::SomeStars);
    kvtest::WallClock clock;
    while (!cube.computed() && clock.seconds() < kvtest::kWorkerWaitSeconds)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(cube.computed());
    sky->animate(0.1f);
    ASSERT_TRUE(cube.texture);
    EXPECT_EQ(cube.texture->width, 256);
}

// The space cube map made at once, computed ahead on its worker, or left
// for its first draw: the same faces in GL, and the sphere drawn with it
// shows the same frame.
TEST_F(NightSkyOnContext, SpaceCubeMapFacesHoldTheColouredNoise) {
    const int n = 8;
    PlanetParams params;
    params.noiseFrequency = 2.0f / params.noiseSize;
    const struct {
        const char* name;
        bool deferred;
        bool ahead;
    } cases[] = {
        {"made at once", false, false},
        {"computed ahead on its worker, uploaded by its first draw", true, true},
        {"computed and uploaded by its first draw", true, false},
    };
    std::vector<uint8_t> firstFrame;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RefPtr<SpaceSphere> sphere = SpaceSphere::create(&system, context.get(), n, c.deferred);
        ASSERT_TRUE(sphere->cubeMap);
        EXPECT_EQ(bool(sphere->cubeMap->texture), !c.deferred);
        if (c.ahead) {
            sphere->cubeMap->computeAhead();
            kvtest::WallClock clock;
            while (!sphere->cubeMap->computed() && clock.seconds() < kvtest::kWorkerWaitSeconds)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            EXPECT_TRUE(sphere->cubeMap->computed());
            EXPECT_FALSE(sphere->cubeMap->texture);
        }
        gl.ClearColor(0, 0, 0, 1);
        gl.DepthMask(GL_TRUE);
        gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        sphere->renderColor(info, Vec3f(1.0f, 1.0f, 1.0f));
        std::vector<uint8_t> frame = readPixels();
        EXPECT_GT(std::count_if(frame.begin(), frame.end(), [](uint8_t b) { return b != 0 && b != 255; }), 0);
        if (firstFrame.empty())
            firstFrame = frame;
        else
            EXPECT_EQ(frame, firstFrame);
        ASSERT_TRUE(sphere->cubeMap->texture);

        std::vector<float> values(6 * n * n);
        float* faces[6];
        for (int i = 0; i < 6; ++i) faces[i] = &values[size_t(i) * n * n];
        SpaceCubeMap::computeValues(*sphere->cubeMap->noise, params, n, faces);
        gl.BindTexture(GL_TEXTURE_CUBE_MAP, sphere->cubeMap->texture->glName());
        gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
        for (int i = 0; i < 6; ++i) {
            SCOPED_TRACE(i);
            std::vector<uint8_t> gpu(size_t(3) * n * n);
            gl.GetTexImage(GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + i), 0, GL_RGB, GL_UNSIGNED_BYTE, gpu.data());
            for (int t = 0; t < n * n; ++t) {
                uint8_t rgb[3];
                SpaceCubeMap::colorOf(faces[i][t], rgb);
                ASSERT_EQ(std::memcmp(rgb, &gpu[3 * t], 3), 0) << t;
            }
        }
        gl.BindTexture(GL_TEXTURE_CUBE_MAP, 0);
        context->setTextureBinding(GL_TEXTURE_CUBE_MAP, GL_TEXTURE0, 0);
        EXPECT_EQ(bool(sphere->colorMaterialProgram), context->capabilities().multipleRenderTargets);
    }
}

TEST_F(NightSkyOnContext, NightSkyLevelsPlayHeadlessToTheEnd) {
    // The level logic pulls the sky in through its ObjectList.
    // The level document is the tests' own; the sky it loads is the package's.
    system.add("scenes/nightsky_logic.xml",
               kvtest::readFile(std::string(KV_TEST_DATA_DIR) + "/scenes/nightsky_logic.xml"));
    levelLoader.reset(new EngineObjectLoader<LogicBase>(&system, engine.get(), logic.get()));
    {
        StderrCapture log;
        EXPECT_EQ(levelLoader->load("world", "scenes/nightsky_logic.xml", "Logic"), 0);
        EXPECT_EQ(log.text(), "");
    }
    DadozuRedez* sky = dynamic_cast<DadozuRedez*>(engine->findGraphics("NightSky"));
    ASSERT_TRUE(sky);
    engine->notifyResize(info);
    std::vector<int> levels, subLevels;
    bool complete = false;
    std::vector<RefPtr<Token>> tokens;
    MessageBoard* board = logic->getMessageBoard();
    tokens.push_back(
        board->observe(String("game:levelcomplete"), makeMessageFnCallback([&](const Message*) { complete = true; })));
    tokens.push_back(board->observe(String("system:gamelevel"), makeMessageFnCallback([&](const Message* m) {
                                        subLevels.push_back(m->value.words[0]);
                                    })));
    for (int frame = 0; frame < 1000 && !complete; ++frame) {
        logic->update(true, 0.1f);
        engine->animate(0.1f);
        if (levels.empty() || levels.back() != sky->level) levels.push_back(sky->level);
        if (frame % 50 == 0) {
            // A whole frame through the engine: the camera of the sub-scene
            // sets the view, the sky is drawn with the other objects.
            GLStateImpl::drawsPerName().clear();
            for (int pass = 0; pass < 3; ++pass) engine->renderGraphics(pass, info);
            if (sky->level >= DadozuRedez::FewStars && sky->level <= DadozuRedez::Twinkling) {
                EXPECT_GT(GLStateImpl::drawsPerName().get("StarParticleSystem"), 0) << sky->level;
            }
        }
    }
    EXPECT_TRUE(complete);
    EXPECT_EQ(levels, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 0}));
    EXPECT_EQ(subLevels, (std::vector<int>{100, 101, 102, 103, 104, 105, 106, 107, 108, 109}));
    EXPECT_TRUE(sky->moon->active);
    tokens.clear();
    // Unloading the level takes the sky out of the engine.
    levelLoader.reset();
    EXPECT_EQ(engine->preRenderMeshes.size(), 0u);
    EXPECT_EQ(engine->findGraphics("NightSky"), nullptr);
    EXPECT_EQ(engine->renderCallbacks.size(), 0u);
    EXPECT_EQ(engine->animatables.size(), 0u);
}

}  // namespace
