// The planet on real Mesa contexts, from the main package's programs,
// textures and meshes, with small meshes: the grid and the solid planet
// drawn and read back (draws per label, the ocean blended over the
// surface, the reflection cube rendered once), one batch drawn through
// two programs that declare their attributes in different orders, the
// classic passes' blending during a transition seen in the pixels; the
// tessellated renderer's patches and level table where GL has tessellation.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "EngineObjectLoaders.h"
#include "GLContextFixture.h"
#include "Graphics/GeoGen.h"
#include "Graphics/ParticleSystem.h"
#include "Graphics/Planet.h"
#include "Graphics/PlanetClassic.h"
#include "Graphics/PlanetParams.h"
#include "Graphics/PlanetTessellated.h"
#include "TestSupport.h"
#include "gl/GLFunctions.h"
#include "gl/GLStateImpl.h"
#include "graphics/CubeMap.h"
#include "graphics/GraphicsEngine.h"
#include "graphics/PlanetTessProgramBinding.h"
#include "graphics/RenderInfo.h"

namespace {

using kvtest::StderrCapture;

const char* const kPlanetFiles[] = {
    "scenes/icosphere.xml",       "scenes/icosphere_mesh.xml", "scenes/camera.xml", "scenes/camera_mesh.xml",
    "meshes/icosphere5_flat.bin", "textures/wire_32.png",      "textures/wire.png", "textures/water_normal_128.png",
    "textures/snow.png",          "textures/star.png",         "textures/moon.png", "textures/cube.png",
    "textures/ember.png"};
const char* const kPrograms[] = {"planet_simple_grid",
                                 "planet_classic",
                                 "planet_classic_ocean",
                                 "black_vec3",
                                 "particle_planet",
                                 "camera_frustum",
                                 "dull",
                                 "lit"};
const char* const kFragments[] = {"planet_classic_normals",        "planet_classic_colors",
                                  "planet_classic_positions",      "planet_classic_material",
                                  "planet_classic_multi",          "planet_classic_ocean_normals",
                                  "planet_classic_ocean_colors",   "planet_classic_ocean_positions",
                                  "planet_classic_ocean_material", "planet_classic_ocean_multi"};

class PlanetOnContext : public kvtest::GLContextFixture {
protected:
    void SetUp() override {
        kvtest::GLContextFixture::SetUp();
        if (HasFatalFailure()) return;
        for (const char* path : kPlanetFiles) addMain(path);
        for (const char* program : kPrograms) {
            addMain((std::string("shaders/") + program + ".vert").c_str());
            addMain((std::string("shaders/") + program + ".frag").c_str());
        }
        for (const char* fragment : kFragments) addMain((std::string("shaders/") + fragment + ".frag").c_str());
        // The surface textures at a small size: the pattern is what counts.
        system.add("textures/grassy_1024.png", kvtest::mainPackageFile("textures/snow.png"));
        system.add("textures/rocky_1024.png", kvtest::mainPackageFile("textures/snow.png"));
        system.add("scenes/planet_test.xml",
                   "<Graphics><CubeMap name=\"Reflection\" tex_dim=\"16\"/>"
                   "<Planet name=\"Planet\" cube_map=\"Reflection\"/></Graphics>");
        engine.reset(new GraphicsEngine(&system, context.get(), "world"));
        info.setGLContext(context.get());
        info.setScreen(Width, Height, 1.0f);
        info.setCamera(Vec3f(0, -130, 0), Vec3f(0, 1, 0), Vec3f(0, 0, 1), 1.0f, 1000.0f, 60.0f, 1.0f);
        context->enableLog();
        context->setCountDrawsPerName(true);
    }
    void TearDown() override {
        EXPECT_EQ(gl.GetError(), GLenum(GL_NO_ERROR));
        loader.reset();
        engine.reset();
        context->setCountDrawsPerName(false);
        GLStateImpl::drawsPerName().clear();
        kvtest::GLContextFixture::TearDown();
    }

    void addMain(const char* path) {
        std::string bytes = kvtest::mainPackageFile(path);
        ASSERT_FALSE(bytes.empty()) << path;
        system.add(path, bytes);
    }

    // The planet of the test document, made ready with small meshes.
    Planet* readyPlanet() {
        loader.reset(new EngineObjectLoader<GraphicsBase>(&system, engine.get()));
        StderrCapture log;
        EXPECT_EQ(loader->load("world", "scenes/planet_test.xml"), 0);
        Planet* planet = dynamic_cast<Planet*>(engine->findGraphics(String("Planet")));
        if (!planet) return nullptr;
        planet->surfaceSubdivisions = 3;
        planet->oceanSubdivisions = 2;
        planet->obstructorSubdivisions = 1;
        int done = 0;
        planet->prepare(
            1, [&done] { ++done; }, nullptr);
        kvtest::WallClock clock;
        while (!planet->generated.load(std::memory_order_acquire) && clock.seconds() < kvtest::kWorkerWaitSeconds)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        for (int i = 0; i < 1000 && !planet->ready; ++i) planet->animate(0.0f);
        EXPECT_EQ(done, 1);
        std::string text = log.text();
        EXPECT_NE(text.find("PlanetTessellated unable to find infobox!"), std::string::npos) << text;
        return planet;
    }

    // Draws of each label in one frame of the planet over a black frame.
    std::map<std::string, int> drawFrame(Planet* planet) {
        GLStateImpl::drawsPerName().clear();
        gl.ClearColor(0, 0, 0, 1);
        gl.DepthMask(GL_TRUE);
        gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        planet->renderCallback(0, info);
        planet->render(info);
        std::map<std::string, int> counts;
        for (auto& e : GLStateImpl::drawsPerName()) counts[e.key.c_str()] = e.value;
        return counts;
    }

    // The colour sums of the frame's pixels: how many are lit, and the
    // brightest blue and red.
    struct Pixels {
        int lit = 0;
        int blue = 0;
        int red = 0;
    };
    Pixels pixels() {
        Pixels s;
        std::vector<uint8_t> p = readPixels();
        for (size_t i = 0; i < p.size(); i += 4) {
            if (p[i] + p[i + 1] + p[i + 2] > 0) ++s.lit;
            s.red = std::max(s.red, int(p[i]));
            s.blue = std::max(s.blue, int(p[i + 2]));
        }
        return s;
    }

    std::unique_ptr<GraphicsEngine> engine;
    std::unique_ptr<EngineObjectLoader<GraphicsBase>> loader;
    RenderInfo info;
};

TEST_F(PlanetOnContext, GridAndSolidPlanetsDrawAndTheReflectionIsRenderedOnce) {
    Planet* planet = readyPlanet();
    ASSERT_TRUE(planet);
    ASSERT_TRUE(planet->ready);
    ASSERT_TRUE(planet->cubeMap);

    planet->setComplexity(Planet::kGrid);
    for (int i = 0; i < 110; ++i) planet->animate(0.1f);
    std::map<std::string, int> draws = drawFrame(planet);
    EXPECT_EQ(draws["PlanetGrid"], 1);
    EXPECT_EQ(draws.count("PlanetSurface"), 0u);
    EXPECT_EQ(planet->cubeMapState, 2);
    Pixels grid = pixels();
    EXPECT_GT(grid.lit, 0);
    // The grid's colour is blue.
    EXPECT_GT(grid.blue, grid.red);

    planet->setComplexity(Planet::kSolid);
    for (int i = 0; i < 110; ++i) planet->animate(0.1f);
    draws = drawFrame(planet);
    EXPECT_GT(draws["PlanetSurface"], 0);
    EXPECT_GT(draws["PlanetOcean"], 0);
    EXPECT_EQ(draws.count("PlanetGrid"), 0u);
    // The planet fills the frame's middle and leaves its corners dark.
    Pixels solid = pixels();
    EXPECT_GT(solid.lit, Width * Height / 4);
    EXPECT_NE(pixel(Width / 2, Height / 2) & 0xFFFFFF00u, 0u);
    EXPECT_EQ(pixel(0, 0), 0x000000FFu);
    EXPECT_EQ(planet->cubeMapState, 2);

    // The ocean is blended with constant alpha from the ocean colour: with
    // the surface drawn white beneath, the ocean's pixels keep some of it.
    std::vector<uint8_t> before = readPixels();
    planet->params->oceanColor = Vec4f(0.0f, 0.1f, 0.5f, 0.0f);
    drawFrame(planet);
    std::vector<uint8_t> noOcean = readPixels();
    EXPECT_NE(before, noOcean);
}

// The doubled grid that takes a solid planet's place is there in full in
// its first frame, so that no empty sky shows between the two; after an
// empty planet it fades in.
TEST_F(PlanetOnContext, DoubledGridReplacingASolidPlanetShowsAtOnce) {
    Planet* planet = readyPlanet();
    ASSERT_TRUE(planet);
    ASSERT_TRUE(planet->ready);
    auto settle = [planet](int complexity) {
        planet->setComplexity(complexity);
        for (int i = 0; i < 110; ++i) planet->animate(0.1f);
    };
    settle(Planet::kDoubleGrid);
    drawFrame(planet);
    const int settledBlue = pixels().blue;
    ASSERT_GT(settledBlue, 0);

    const struct {
        const char* name;
        int from;
        bool atOnce;
    } cases[] = {
        {"after the solid planet", Planet::kSolid, true},
        {"after the doubled solid planet", Planet::kDoubleSolid, true},
        {"after an empty planet", Planet::kNothing, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        settle(c.from);
        planet->setComplexity(Planet::kDoubleGrid);
        planet->animate(0.1f);
        std::map<std::string, int> draws = drawFrame(planet);
        EXPECT_EQ(draws["PlanetGrid"], 2);
        EXPECT_EQ(draws.count("PlanetSurface"), 0u);
        int blue = pixels().blue;
        if (c.atOnce)
            EXPECT_GE(2 * blue, settledBlue);
        else
            EXPECT_LT(4 * blue, settledBlue);
    }
}

// The transition particles are made by the setup request, not at load:
// a planet loaded, then prepared, streams them from the cross-fade line of
// its first solid transition and they reach the frame.
TEST_F(PlanetOnContext, ParticlesMadeByTheRequestStreamDuringTheSolidTransition) {
    Planet* planet = readyPlanet();
    ASSERT_TRUE(planet);
    ASSERT_TRUE(planet->ready);
    ASSERT_TRUE(planet->particles);
    planet->setComplexity(Planet::kSolid);
    for (int i = 0; i < 5; ++i) planet->animate(0.1f);
    EXPECT_EQ(planet->particles->count, 500u);
    // They fade out within 10 units of eye distance from the origin: the eye
    // stands at the centre, looking at the line near the planet's +x side.
    info.setCamera(Vec3f(0, 0, 0), Vec3f(1, 0, 0), Vec3f(0, 0, 1), 1.0f, 1000.0f, 60.0f, 1.0f);
    gl.ClearColor(0, 0, 0, 1);
    gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    planet->particles->render(info);
    EXPECT_GT(pixels().lit, 0);
}

// Nothing of the five textures is decoded or uploaded at load: the worker
// decodes their files with the generation, and the planet loads them
// before it reports ready.
TEST_F(PlanetOnContext, TexturesWaitForTheGenerationAndStandWhenThePlanetIsReady) {
    loader.reset(new EngineObjectLoader<GraphicsBase>(&system, engine.get()));
    {
        StderrCapture log;
        ASSERT_EQ(loader->load("world", "scenes/planet_test.xml"), 0);
    }
    Planet* loaded = dynamic_cast<Planet*>(engine->findGraphics(String("Planet")));
    ASSERT_TRUE(loaded);
    EXPECT_FALSE(loaded->params->grassTexture);
    EXPECT_FALSE(loaded->params->wireTexture);

    Planet* planet = readyPlanet();
    ASSERT_TRUE(planet);
    ASSERT_TRUE(planet->ready);
    const PlanetParams& p = *planet->params;
    for (const RefPtr<Texture>* t :
         {&p.grassTexture, &p.rockTexture, &p.snowTexture, &p.waterNormalTexture, &p.wireTexture}) {
        ASSERT_TRUE(*t);
        EXPECT_NE((*t)->glName(), 0u);
        EXPECT_GT((*t)->width, 0);
    }
    EXPECT_FALSE(planet->textureAhead);
}

TEST_F(PlanetOnContext, OneBatchThroughTwoProgramsWithTheirOwnAttributeOrder) {
    // Two programs that declare the position and the normal in opposite
    // orders; each must read the batch's positions as positions.
    const char* vertexA =
        "attribute vec3 a_vertex;\nattribute vec3 a_normal;\nuniform mat4 u_viewProj;\nvarying vec3 v_n;\n"
        "void main(void) { v_n = a_normal; gl_Position = u_viewProj * vec4(a_vertex, 1.0); }\n";
    const char* vertexB =
        "attribute vec3 a_normal;\nattribute vec3 a_vertex;\nuniform mat4 u_viewProj;\nvarying vec3 v_n;\n"
        "void main(void) { v_n = a_normal; gl_Position = u_viewProj * vec4(a_vertex, 1.0); }\n";
    const char* fragment =
        "#ifdef GL_ES\nprecision mediump float;\n#endif\nvarying vec3 v_n;\n"
        "void main(void) { gl_FragColor = vec4(1.0, 1.0, 1.0, 1.0) + vec4(v_n, 0.0) * 0.0; }\n";
    system.add("shaders/order_a.vert", vertexA);
    system.add("shaders/order_b.vert", vertexB);
    system.add("shaders/order.frag", fragment);
    RefPtr<PlanetParams> params(new PlanetParams());
    PlanetClassic classic(1, 1, 1);
    classic.initialize(&system, context.get(), engine.get(), params);
    classic.generate(nullptr);
    while (!classic.uploadStep()) {
    }
    classic.surfaceProgram = RefPtr<PlanetTessProgramBinding>(
        new PlanetTessProgramBinding(&system, context.get(), String("order_a"), String("order")));
    RefPtr<PlanetTessProgramBinding> second(
        new PlanetTessProgramBinding(&system, context.get(), String("order_b"), String("order")));
    ASSERT_TRUE(classic.surfaceProgram->program && second->program);
    params->transitionPhase = 2;
    info.setCamera(Vec3f(0, -100, 0), Vec3f(0, 1, 0), Vec3f(0, 0, 1), 1.0f, 1000.0f, 60.0f, 1.0f);
    for (const RefPtr<PlanetTessProgramBinding>& program : {classic.surfaceProgram, second}) {
        classic.surfaceProgram = program;
        gl.ClearColor(0, 0, 0, 1);
        gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        classic.renderSurface(info);
        // The sphere of radius 40 seen from 100 units covers the frame's
        // centre and leaves its corners dark.
        EXPECT_EQ(pixel(Width / 2, Height / 2), 0xFFFFFFFFu);
        EXPECT_EQ(pixel(0, 0), 0x000000FFu);
    }
}

// The blending of each classic pass, seen in the pixels: every surface
// program writes red and every ocean program green, both at alpha 0.5,
// over a blue frame. During a transition the forward surface and ocean
// mix half with what lies below (source alpha); the channels overwrite
// with the ocean (the colours and all channels at once blend it with the
// ocean colour's constant alpha), and the obstructor and shadow overwrite.
TEST_F(PlanetOnContext, DuringATransitionOnlyTheForwardPassesMixBySourceAlpha) {
    const char* vertex =
        "attribute vec3 a_vertex;\nattribute vec3 a_normal;\nuniform mat4 u_viewProj;\nvarying vec3 v_n;\n"
        "void main(void) { v_n = a_normal; gl_Position = u_viewProj * vec4(a_vertex, 1.0); }\n";
    auto fragment = [](const char* colour) {
        return std::string(
                   "#ifdef GL_ES\nprecision mediump float;\n#endif\nvarying vec3 v_n;\n"
                   "void main(void) { gl_FragColor = vec4(") +
               colour + ", 0.5) + vec4(v_n, 0.0) * 0.0; }\n";
    };
    system.add("shaders/blend_test.vert", vertex);
    system.add("shaders/blend_red.frag", fragment("1.0, 0.0, 0.0"));
    system.add("shaders/blend_green.frag", fragment("0.0, 1.0, 0.0"));
    RefPtr<PlanetParams> params(new PlanetParams());
    PlanetClassic classic(1, 1, 1);
    classic.initialize(&system, context.get(), engine.get(), params);
    classic.generate(nullptr);
    while (!classic.uploadStep()) {
    }
    auto program = [this](const char* frag) {
        return RefPtr<PlanetTessProgramBinding>(
            new PlanetTessProgramBinding(&system, context.get(), String("blend_test"), String(frag)));
    };
    const RefPtr<PlanetTessProgramBinding> red = program("blend_red"), green = program("blend_green");
    ASSERT_TRUE(red->program && green->program);
    const bool multi = bool(classic.multiProgram);
    for (RefPtr<PlanetTessProgramBinding>* surface :
         {&classic.surfaceProgram, &classic.normalsProgram, &classic.colorsProgram, &classic.positionsProgram,
          &classic.materialProgram, &classic.multiProgram, &classic.blackProgram})
        *surface = red;
    for (RefPtr<PlanetTessProgramBinding>* ocean :
         {&classic.oceanProgram, &classic.oceanNormalsProgram, &classic.oceanColorsProgram,
          &classic.oceanPositionsProgram, &classic.oceanMaterialProgram, &classic.oceanMultiProgram})
        *ocean = green;
    info.setCamera(Vec3f(0, -100, 0), Vec3f(0, 1, 0), Vec3f(0, 0, 1), 1.0f, 1000.0f, 60.0f, 1.0f);
    // The ocean's constant alpha (0.95 with the default colour) as a byte.
    const int a = int(std::lround(params->oceanColor.w * 255.0f));
    const struct {
        const char* name;
        void (PlanetClassic::*pass)(RenderInfo&);
        int phase;
        int red, green, blue;
    } cases[] = {
        {"surface, settled", &PlanetClassic::renderSurface, 2, 255, 0, 0},
        {"surface, fading", &PlanetClassic::renderSurface, 1, 128, 0, 128},
        {"ocean, settled", &PlanetClassic::renderOcean, 2, 0, a, 255 - a},
        {"ocean, fading", &PlanetClassic::renderOcean, 1, 0, 128, 128},
        {"normals, fading", &PlanetClassic::renderNormals, 1, 0, 255, 0},
        {"colours, fading", &PlanetClassic::renderColors, 1, 255 - a, a, 0},
        {"positions, fading", &PlanetClassic::renderPositions, 1, 0, 255, 0},
        {"material, fading", &PlanetClassic::renderMaterial, 1, 0, 255, 0},
        {"all channels at once, fading", &PlanetClassic::renderDeferred, 1, 255 - a, a, 0},
        {"obstructor, fading", &PlanetClassic::renderObstructor, 1, 255, 0, 0},
        {"shadow, fading", &PlanetClassic::renderShadow, 1, 255, 0, 0},
    };
    for (const auto& c : cases) {
        if (c.pass == &PlanetClassic::renderDeferred && !multi) continue;
        SCOPED_TRACE(c.name);
        params->transitionPhase = c.phase;
        gl.ClearColor(0, 0, 1, 1);
        gl.DepthMask(GL_TRUE);
        gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        (classic.*c.pass)(info);
        const uint32_t p = pixel(Width / 2, Height / 2);
        EXPECT_NEAR(int(p >> 24), c.red, 2);
        EXPECT_NEAR(int((p >> 16) & 0xff), c.green, 2);
        EXPECT_NEAR(int((p >> 8) & 0xff), c.blue, 2);
    }
}

TEST_F(PlanetOnContext, TessellatedRendererDrawsPatchesWithTheTablesLevels) {
    if (!context->capabilities().tessellation) GTEST_SKIP() << "needs tessellation";
    for (const char* base : {"planet", "planet_ocean"})
        for (const char* ending : {".vert", ".tcs", ".tes", ".ges", ".frag"})
            addMain((std::string("shaders/") + base + ending).c_str());
    for (const char* channel : {"_normals", "_colors", "_positions", "_material", "_multi"}) {
        addMain((std::string("shaders/planet") + channel + ".frag").c_str());
        addMain((std::string("shaders/planet_ocean") + channel + ".frag").c_str());
    }
    RefPtr<PlanetParams> params(new PlanetParams());
    params->loadResources(&system, context.get(), engine.get());
    params->loadTextures(&system, context.get());
    params->transitionPhase = 2;
    PlanetTessellated renderer;
    {
        kvtest::DebugLog debug;
        StderrCapture log;
        EXPECT_EQ(renderer.initialize(&system, context.get(), engine.get(), params), 0);
        GLint most = 0;
        gl.GetIntegerv(GL_MAX_TESS_GEN_LEVEL, &most);
        EXPECT_NE(log.text().find("Max tess level: " + std::to_string(most)), std::string::npos) << log.text();
        EXPECT_EQ(log.text().find("unable"), std::string::npos) << log.text();
    }
    ASSERT_EQ(renderer.surfaceMesh->buffers.size(), 1u);
    EXPECT_EQ(renderer.surfaceMesh->totalIndices(), 5120 * 3);
    struct Row {
        int level;
        Vec4f limits, values;
        bool logged;
    } rows[] = {{16, {15, 20, 30, 40}, {17, 11, 7, 1}, false},
                {64, {10, 25, 50, 100}, {63, 17, 7, 3}, false},
                {12, {1000, 0, 0, 0}, {1, 0, 0, 0}, true}};
    for (const Row& r : rows) {
        StderrCapture log;
        renderer.setMaxTessellation(r.level);
        EXPECT_EQ(log.text().find("No tessellation values defined for Max Tessellation 12") != std::string::npos,
                  r.logged);
        const Vec4f& l = renderer.tessSpanLimits;
        const Vec4f& v = renderer.tessSpanValues;
        EXPECT_TRUE(l.x == r.limits.x && l.y == r.limits.y && l.z == r.limits.z && l.w == r.limits.w) << r.level;
        EXPECT_TRUE(v.x == r.values.x && v.y == r.values.y && v.z == r.values.z && v.w == r.values.w) << r.level;
    }
    renderer.setMaxTessellation(16);
    GLStateImpl::drawsPerName().clear();
    gl.ClearColor(0, 0, 0, 1);
    gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    renderer.renderSurface(info);
    renderer.renderOcean(info);
    // The patches cover the frame's middle; no draw is counted.
    EXPECT_NE(pixel(Width / 2, Height / 2) & 0xFFFFFF00u, 0u);
    EXPECT_EQ(pixel(0, 0), 0x000000FFu);
    EXPECT_EQ(GLStateImpl::drawsPerName().size(), 0u);
    // A channel program gets its own vertex array on its first pass and keeps
    // it.
    renderer.renderNormals(info);
    ASSERT_TRUE(renderer.surfaceVertexArrays.find(renderer.normalsProgram.get()));
    GLVertexArray* first = renderer.surfaceVertexArrays.find(renderer.normalsProgram.get())->value.get();
    renderer.renderNormals(info);
    EXPECT_EQ(renderer.surfaceVertexArrays.find(renderer.normalsProgram.get())->value.get(), first);
    EXPECT_EQ(renderer.surfaceVertexArrays.size(), 1u);
}

}  // namespace
