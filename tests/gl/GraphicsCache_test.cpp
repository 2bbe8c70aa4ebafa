// The program and texture cache behind the GL context, on the recording
// fake GL: keys per package, sharing, failed builds tried again, package
// unloading and reloading.
#include "gl/GraphicsCache.h"

#include <gtest/gtest.h>

#include <string>

#include "FakeGLContextFixture.h"
#include "ScriptedGL.h"
#include "TestSupport.h"
#include "gl/GLStateImpl.h"

using kvtest::FakeGL;

namespace {

// Every test starts with sources for the shader files below and three image files. The images come
// from the test data, so their sizes are known: snow.png is the 3x2 RGB image, which is why later
// checks expect a width of 3.
class GraphicsCacheFake : public kvtest::FakeGLContextFixture {
protected:
    void SetUp() override {
        // The scripted GL is installed before the fixture's own SetUp, so the context the fixture
        // builds works on it.
        kvtest::ScriptedGL::install();
        kvtest::FakeGLContextFixture::SetUp();
        // Every shader body is the same empty main. particle and tex_op resolve to a .vert/.frag
        // pair, and only water also has .tcs/.tes files, which gives it tessellation stages.
        for (const char* f : {"particle.vert", "particle.frag", "tex_op.vert", "tex_op.frag", "water.vert",
                              "water.frag", "water.tcs", "water.tes", "lod.tcs", "lod.tes", "other.tcs", "other.tes"}) {
            system.add((std::string("shaders/") + f).c_str(), "void main() {}");
        }
        // nofrag has a vertex file but no fragment file, so any program asked for by that base
        // name fails to build.
        system.add("shaders/nofrag.vert", "void main() {}");
        system.add("textures/snow.png", kvtest::readFile(kvtest::dataPath("textures/rgb3x2.png")));
        // The six sky_<face>.png files let a request for sky.png with the cube flag load as a cube
        // map.
        for (const char* face : {"positive_x", "negative_x", "positive_y", "negative_y", "positive_z", "negative_z"}) {
            std::string name = std::string("textures/sky_") + face + ".png";
            system.add(name.c_str(), kvtest::readFile(kvtest::dataPath(name)));
        }
    }
    // Reaches into the context's cache so that tests can inspect keys and entries directly.
    GraphicsCache& cache() { return *context->getCache(); }
};

TEST_F(GraphicsCacheFake, ProgramsAreSharedPerPackageAndKey) {
    // The default package is world, as the world- prefix of the keys below shows.
    RefPtr<ShaderProgram> a = context->getProgram(&system, String("particle"));
    ASSERT_TRUE(a);
    EXPECT_EQ(context->getProgram(&system, String("particle")), a);
    // The two-file form with an empty fragment is the base-name form.
    EXPECT_EQ(context->getProgram(&system, String("particle"), String(), String()), a);
    EXPECT_STREQ(a->getName().c_str(), "shaders/particle.vert shaders/particle.frag");
    // A different package gives the same base name its own key, ui-particle, and so its own
    // program.
    system.pushPackage("ui");
    RefPtr<ShaderProgram> ui = context->getProgram(&system, String("particle"));
    EXPECT_TRUE(ui && ui != a);
    EXPECT_TRUE(cache().programs.contains(String("ui-particle")));
    system.popPackage();

    // The file-pair form is keyed by both file names, and the base-name form by the one name, so
    // the same two files yield two separate programs.
    RefPtr<ShaderProgram> files = context->getProgram(&system, String("tex_op.vert"), String("tex_op.frag"), String());
    RefPtr<ShaderProgram> base = context->getProgram(&system, String("tex_op"));
    EXPECT_TRUE(cache().programs.contains(String("world-tex_op.vert-tex_op.frag")));
    EXPECT_TRUE(cache().programs.contains(String("world-tex_op")));
    EXPECT_TRUE(files && base && files != base);

    // A non-empty tag is added to the key, so each tag gets its own program, also apart from the
    // untagged one.
    RefPtr<ShaderProgram> tagged1 =
        context->getProgram(&system, String("tex_op.vert"), String("tex_op.frag"), String("quad1"));
    RefPtr<ShaderProgram> tagged2 =
        context->getProgram(&system, String("tex_op.vert"), String("tex_op.frag"), String("quad2"));
    EXPECT_TRUE(tagged1 && tagged2 && tagged1 != tagged2 && tagged1 != files);
}

TEST_F(GraphicsCacheFake, TessellationStagesFollowTheFiles) {
    RefPtr<ShaderProgram> plain = context->getProgram(&system, String("particle"));
    RefPtr<ShaderProgram> water = context->getProgram(&system, String("water"));
    ASSERT_TRUE(plain && water);
    // particle has no .tcs/.tes files, so no tessellation control stage is made.
    EXPECT_EQ(plain->tessControlShader, ShaderProgram::NoShader);
    EXPECT_GT(water->tessControlShader, 0);
    EXPECT_GT(water->tessEvaluationShader, 0);
    // The tessellation stage names are not part of the key: the second
    // request returns the first program.
    RefPtr<ShaderProgram> first =
        context->getProgram(&system, String("water"), String("lod"), String("lod"), String("water"), String());
    RefPtr<ShaderProgram> second =
        context->getProgram(&system, String("water"), String("other"), String("other"), String("water"), String());
    EXPECT_TRUE(first && first == second);
}

// Tried twice: the error is logged again on the second attempt, so a failure is not kept as a
// final answer.
TEST_F(GraphicsCacheFake, FailedProgramIsTriedAgain) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        kvtest::StderrCapture capture;
        EXPECT_FALSE(context->getProgram(&system, String("nofrag")));
        EXPECT_NE(capture.text().find("ShaderProgram::create unable to load [vertex shaders/nofrag.vert "),
                  std::string::npos)
            << attempt;
    }
    // After the failures the key is present but holds a null program.
    EXPECT_TRUE(cache().programs.contains(String("world-nofrag")));
    EXPECT_FALSE(cache().programs.get(String("world-nofrag")));
}

// Texture keys are package-name-flags-suffix, with the flags in lowercase hex without a 0x prefix.
TEST_F(GraphicsCacheFake, TexturesAreKeyedByPackageNameAndFlags) {
    RefPtr<Texture> snow = context->loadTexture(&system, String("snow.png"), 0xf14, String());
    const CachedTexture& entry = cache().textures.get(String("world-snow.png-f14-"));
    EXPECT_EQ(entry.texture, snow);
    EXPECT_STREQ(entry.package.c_str(), "world");
    // A plain 2D texture loaded from a file is marked both to reload and as loaded.
    EXPECT_TRUE(entry.reload && entry.loaded);
    EXPECT_STREQ(snow->name.c_str(), "textures/snow.png");
    EXPECT_EQ(context->loadTexture(&system, String("snow.png"), 0xf14, String()), snow);

    // Flags differing only in 0x200000 share the texture of the first request.
    RefPtr<Texture> clamped = context->loadTexture(&system, String("snow.png"), 0x100f11, String());
    EXPECT_EQ(context->loadTexture(&system, String("snow.png"), 0x300f11, String()), clamped);
    // 0x100f11 and 0xf14 still differ after that bit is masked, so the two requests get separate
    // textures.
    EXPECT_NE(clamped, snow);

    // The file name alone is not a key.
    EXPECT_FALSE(context->findTexture(String("snow.png")));

    // With flag 0x4000f14 the six face files load into one cube-map texture. Its entry is loaded,
    // but it is not marked to reload.
    RefPtr<Texture> sky = context->loadTexture(&system, String("sky.png"), 0x4000f14, String());
    const CachedTexture& cube = cache().textures.get(String("world-sky.png-4000f14-"));
    EXPECT_EQ(sky->target, GLenum(GL_TEXTURE_CUBE_MAP));
    EXPECT_TRUE(cube.loaded);
    EXPECT_FALSE(cube.reload);
}

TEST_F(GraphicsCacheFake, AddedTexturesAreFoundAndReplaced) {
    // The raw pointer is handed to addTexture, and the cache then holds its own reference.
    Texture* first = new Texture(context.get(), GL_TEXTURE_2D);
    RefPtr<Texture> held = context->addTexture(String("glow"), first);
    // Two references: the local held and the cache entry.
    EXPECT_EQ(held.useCount(), 2);
    EXPECT_EQ(context->findTexture(String("glow")).get(), first);
    // Adding under an existing name replaces the entry instead of keeping both.
    context->addTexture(String("glow"), new Texture(context.get(), GL_TEXTURE_2D));
    EXPECT_EQ(held.useCount(), 1);  // the cache let go of the first
    EXPECT_NE(context->findTexture(String("glow")).get(), first);
    // Unloading world leaves a texture added by name alone; it keeps its GL name.
    context->unloadPackage(String("world"));
    EXPECT_NE(context->findTexture(String("glow"))->glName(), 0u);
}

TEST_F(GraphicsCacheFake, UnloadingAPackageKeepsItsTextureObjects) {
    RefPtr<Texture> snow = context->loadTexture(&system, String("snow.png"), 0x10, String());
    RefPtr<Texture> missing = context->loadTexture(&system, String("missing.png"), 0x10, String());
    RefPtr<ShaderProgram> worldProgram = context->getProgram(&system, String("particle"));
    system.pushPackage("ui");
    RefPtr<Texture> uiSnow = context->loadTexture(&system, String("snow.png"), 0x10, String());
    RefPtr<ShaderProgram> uiProgram = context->getProgram(&system, String("particle"));
    system.popPackage();
    // The GL names are read before the unload, so they can be compared with the deletes and with
    // the names afterwards.
    GLuint before = snow->glName();
    GLuint missingName = missing->glName();

    // Recorded calls are cleared so that only the unload's own GL calls are checked.
    FakeGL::instance().clearCalls();
    context->unloadPackage(String("world"));
    // Exactly one delete, for world's snow: the never-loaded missing texture and the ui copy are
    // not deleted.
    EXPECT_EQ(FakeGL::instance().callsStartingWith("glDeleteTextures"),
              std::vector<std::string>{kvtest::glCall("glDeleteTextures", 1, before)});
    EXPECT_EQ(snow->glName(), 0u);
    EXPECT_EQ(snow->width, 0);
    EXPECT_EQ(missing->glName(), missingName);  // a failed load is not unloaded
    EXPECT_NE(uiSnow->glName(), 0u);
    // The package's program entries leave the cache, but a program someone still holds keeps its
    // GL object.
    EXPECT_FALSE(cache().programs.contains(String("world-particle")));
    EXPECT_TRUE(cache().programs.contains(String("ui-particle")));
    EXPECT_NE(worldProgram->glName(), 0u);  // still usable by its holder

    // The next request loads into the same object with a new GL name.
    RefPtr<Texture> again = context->loadTexture(&system, String("snow.png"), 0x10, String());
    EXPECT_EQ(again, snow);
    EXPECT_NE(snow->glName(), 0u);
    EXPECT_EQ(snow->width, 3);
    // The program entry was dropped, so the next request builds a new ShaderProgram object instead
    // of reusing the held one.
    RefPtr<ShaderProgram> rebuilt = context->getProgram(&system, String("particle"));
    EXPECT_TRUE(rebuilt && rebuilt != worldProgram);
}

TEST_F(GraphicsCacheFake, ReloadingAPackageLoadsItsTexturesAgain) {
    RefPtr<Texture> snow = context->loadTexture(&system, String("snow.png"), 0x10, String());
    RefPtr<Texture> late = context->loadTexture(&system, String("late.png"), 0x10, String());
    // late.png did not exist at the first request, so its entry exists but is not loaded.
    EXPECT_FALSE(cache().textures.get(String("world-late.png-10-")).loaded);
    // The file appears only after the first request; the reload below is what picks it up.
    system.add("textures/late.png", kvtest::readFile(kvtest::dataPath("textures/rgba2x2.png")));
    context->unloadPackage(String("world"));
    context->reloadPackage(String("world"));
    EXPECT_NE(snow->glName(), 0u);
    EXPECT_EQ(snow->width, 3);
    EXPECT_TRUE(cache().textures.get(String("world-snow.png-10-")).loaded);
    // The texture whose file was missing at first is tried again.
    EXPECT_TRUE(cache().textures.get(String("world-late.png-10-")).loaded);
    // The late file is the 2x2 RGBA test image, hence a width of 2.
    EXPECT_EQ(late->width, 2);
}

// An empty fragment or tag is left out of a program key. The package always comes first followed
// by a dash, so an empty package leaves a leading dash.
TEST(GraphicsCacheKeys, Formats) {
    EXPECT_STREQ(
        GraphicsCache::programKey(String("ui"), String("tex_op.vert"), String("tex_op.frag"), String()).c_str(),
        "ui-tex_op.vert-tex_op.frag");
    EXPECT_STREQ(GraphicsCache::programKey(String(), String("particle"), String(), String("tag")).c_str(),
                 "-particle-tag");
    EXPECT_STREQ(GraphicsCache::textureKey(String("world"), String("snow.png"), 0xf14, String()).c_str(),
                 "world-snow.png-f14-");
    EXPECT_STREQ(GraphicsCache::textureKey(String("world"), String("a.png"), 0x300f11, String("ui")).c_str(),
                 "world-a.png-100f11-ui");
}

}  // namespace
