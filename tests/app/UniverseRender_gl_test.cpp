// The universe draws the main package's level on a real context: the
// level's cubes over its cleared screen, the same with the blurred copy of
// the level switched on, and the level's textures loaded afresh after a
// reload.
#include <gtest/gtest.h>

#include <cstdlib>

#include "UniverseRig.h"
#include "gl/GLFunctions.h"
#include "gl/GLStateImpl.h"
#include "gl/Texture.h"
#include "graphics/FxBuffer.h"
#include "graphics/GraphicsEngine.h"
#include "graphics/MeshGraphics.h"
#include "graphics/QuadGraphics.h"

namespace {

class UniverseRender : public kvtest::UniverseRig {
protected:
    // The main package with a level of the package's textured cubes in
    // place of its own, unpacked into a folder (a folder mounts as a
    // package).
    std::string cubePackage() {
        std::string folder = dir.mkdir("cubes");
        std::string command = "tar -xf '" + std::string(KV_MAIN_PACKAGE) + "' -C '" + folder + "'";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        // The cubes' scene is the tests' own, beside the package's meshes.
        dir.write("cubes/scenes/level1.xml", kvtest::readFile(std::string(KV_TEST_DATA_DIR) + "/scenes/level1.xml"));
        dir.write("cubes/scenes/testlevel.xml",
                  "<Scene><KoruvantLevel>"
                  "<StateMachine name=\"camera\" start=\"setup\"><State name=\"setup\">"
                  "<OnEnter emit=\"Camera:Setup,'Fovy=45 Near=0.5 Far=100';"
                  "Camera:Steady,'Pos=0:-10:5 Target=0:0:0'\"/></State></StateMachine>"
                  "<ObjectList name=\"level1\" file=\"level1.xml\"/>"
                  "<CameraLogic name=\"CameraLogic\" target=\"Camera\"/>"
                  "</KoruvantLevel></Scene>");
        return folder;
    }

    // A level of cubes, its run started; its cubes coloured and filed for
    // drawing, as an object holding meshes does.
    void startLevel() {
        startOnPackage(cubePackage());
        // The trigger an unattended host posts: the menu starts the run.
        post("ui:run-trigger");
        update();
        ASSERT_TRUE(universe->world);
        GraphicsEngine* engine = universe->world->graphics;
        ASSERT_GE(engine->preRenderMeshes.size(), 2u);
        for (MeshGraphics* mesh : engine->preRenderMeshes) {
            mesh->setColor(Vec4f(1.0f, 1.0f, 1.0f, 1.0f));
            engine->addGraphics(mesh);
        }
        // The camera's first setup arrives with the level's first frames;
        // the menu slides out over the level, then hides.
        for (int i = 0; i < 3; ++i) update();
        for (int i = 0; i < 60 && uiVisible("Menu"); ++i) update();
        ASSERT_FALSE(uiVisible("Menu"));
    }
    bool uiVisible(const char* name) {
        GraphicsBase* g = universe->uiGraphics->findGraphics(String(name));
        return g && static_cast<QuadGraphics*>(g)->visible;
    }

    // Draws a frame; the number of pixels that are not the cleared black.
    int litPixels() {
        gl.ClearColor(0.2f, 0.4f, 0.6f, 1.0f);
        gl.Clear(GL_COLOR_BUFFER_BIT);
        universe->render();
        EXPECT_EQ(gl.GetError(), GLenum(GL_NO_ERROR));
        GLint bound = 0;
        gl.GetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
        EXPECT_EQ(GLuint(bound), framebuffer);
        int lit = 0;
        std::vector<uint8_t> pixels = readPixels();
        for (size_t i = 0; i < pixels.size(); i += 4)
            if (pixels[i] | pixels[i + 1] | pixels[i + 2]) ++lit;
        return lit;
    }
};

TEST_F(UniverseRender, LevelCubesOverItsClearedScreenWithAndWithoutTheBlurredCopy) {
    startLevel();
    // The cube at the origin fills the centre of the screen; the level's
    // engine cleared the corners to black.
    int plain = litPixels();
    uint32_t centre = pixel(Width / 2, Height / 2);
    EXPECT_NE(centre & 0xffffff00u, 0u);
    EXPECT_EQ(pixel(0, Height - 1), 0x000000ffu);
    EXPECT_GT(plain, 0);
    EXPECT_LT(plain, Width * Height);

    post("ui:fxenabled,1");
    update();
    ASSERT_TRUE(universe->fxEnabled);
    // The level is also drawn into the buffer and blurred there; the
    // screen shows the same frame as without.
    litPixels();
    std::vector<uint8_t> withFx = readPixels();
    const FxTarget& blurred = universe->fxBuffer->result;
    ASSERT_EQ(blurred.size, 1024);
    gl.BindFramebuffer(GL_FRAMEBUFFER, blurred.framebuffer);
    uint32_t inBuffer = pixel(512, 512);
    gl.BindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    EXPECT_NE(inBuffer & 0xffffff00u, 0u);
    universe->fxEnabled = false;
    litPixels();
    EXPECT_EQ(readPixels(), withFx);
}

TEST_F(UniverseRender, WithoutALevelOnlyTheInterfaceDrawsAndItNeverClears) {
    start();
    post("ui:fxenabled,1");
    update();
    ASSERT_FALSE(universe->world);
    ASSERT_TRUE(universe->fxEnabled);
    // Nothing covers what the screen held.
    EXPECT_EQ(litPixels(), Width * Height);
    EXPECT_EQ(pixel(3, 3), 0x336699ffu);
}

TEST_F(UniverseRender, ReloadLoadsTheLevelsTexturesAfresh) {
    startLevel();
    RefPtr<Texture> first = universe->world->graphics->preRenderMeshes[0]->texture;
    ASSERT_TRUE(first);
    GLuint name = first->glName();
    EXPECT_NE(name, 0u);
    // A new level without unloading takes the cached texture.
    post("ui:load-game");
    update();
    EXPECT_EQ(universe->world->graphics->preRenderMeshes[0]->texture.get(), first.get());
    EXPECT_EQ(first->glName(), name);
    // A reload releases the package's textures; the new level loads them.
    post("ui:reload-game");
    update();
    RefPtr<Texture> second = universe->world->graphics->preRenderMeshes[0]->texture;
    ASSERT_TRUE(second);
    EXPECT_NE(second->glName(), 0u);
    EXPECT_EQ(gl.GetError(), GLenum(GL_NO_ERROR));
}

}  // namespace
