// The scene loaders on real Mesa contexts: a level document pulls the main
// package's cube in through an ObjectList; the mesh initialises with its
// document's file bit and uploaded buffers, and leaves no list of the
// engine holding it when its owner goes, whether the level is unloaded or
// its sub-scene fails.
#include <gtest/gtest.h>

#include <memory>

#include "EglFixture.h"
#include "EngineObjectLoaders.h"
#include "GLContextFixture.h"
#include "Logic/LogicEngine.h"
#include "ObjectList.h"
#include "TestSupport.h"
#include "gl/GLFunctions.h"
#include "gl/GLStateImpl.h"
#include "graphics/GraphicsEngine.h"
#include "graphics/MeshGraphics.h"

namespace {

using kvtest::StderrCapture;

class SceneOnContext : public kvtest::GLContextFixture {
protected:
    void SetUp() override {
        kvtest::GLContextFixture::SetUp();
        if (HasFatalFailure()) return;
        for (const char* path : {"scenes/cube.xml", "scenes/cube_mesh.xml", "meshes/cube.bin", "textures/cube.png",
                                 "shaders/lit.vert", "shaders/lit.frag", "shaders/color.vert", "shaders/color.frag",
                                 "shaders/dull.vert", "shaders/dull.frag"}) {
            std::string bytes = kvtest::mainPackageFile(path);
            ASSERT_FALSE(bytes.empty()) << path;
            system.add(path, bytes);
        }
        system.add("scenes/bad_cube.xml",
                   "<Graphics><Include file=\"cube_mesh.xml\"/><Camera name=\"cam\"/><Unbuilt/></Graphics>");
        engine.reset(new GraphicsEngine(&system, context.get(), "world"));
        logic.reset(new LogicEngine(&system, "world"));
    }
    void TearDown() override {
        logic.reset();
        engine.reset();
        kvtest::GLContextFixture::TearDown();
    }

    std::unique_ptr<EngineObjectLoader<LogicBase>> loadLevel(const char* xml, int expect) {
        system.add("scenes/level.xml", xml);
        std::unique_ptr<EngineObjectLoader<LogicBase>> loader(
            new EngineObjectLoader<LogicBase>(&system, engine.get(), logic.get()));
        EXPECT_EQ(loader->load("world", "scenes/level.xml", "KoruvantLevel"), expect);
        return loader;
    }

    std::unique_ptr<GraphicsEngine> engine;
    std::unique_ptr<LogicEngine> logic;
};

TEST_F(SceneOnContext, LevelLoadsTheMainCubeAndUnloadsItCleanly) {
    std::unique_ptr<EngineObjectLoader<LogicBase>> level;
    {
        StderrCapture log;
        level = loadLevel("<KoruvantLevel><ObjectList name=\"cube\" file=\"cube.xml\"/></KoruvantLevel>", 0);
        EXPECT_EQ(log.text(), "");
    }
    ASSERT_EQ(engine->preRenderMeshes.size(), 1u);
    MeshGraphics* cube = engine->preRenderMeshes[0];
    EXPECT_EQ(cube->getName(), "Cube");
    // The mesh came from the second document of its list's load.
    EXPECT_EQ(cube->fileBit, 4);
    ASSERT_TRUE(cube->meshData);
    // The load ended with the queued buffers uploaded.
    EXPECT_TRUE(engine->pendingBuffers()->vertexBlocks.empty());
    EXPECT_TRUE(engine->pendingBuffers()->indexBlocks.empty());
    EXPECT_EQ(gl.GetError(), GLenum(GL_NO_ERROR));

    level.reset();
    EXPECT_TRUE(engine->preRenderMeshes.empty());
    EXPECT_EQ(engine->findGraphics("Cube"), nullptr);
}

TEST_F(SceneOnContext, FailingSubSceneTakesItsMeshOutOfTheEngine) {
    StderrCapture log;
    testing::internal::CaptureStdout();
    auto level = loadLevel("<KoruvantLevel><ObjectList name=\"bad\" file=\"bad_cube.xml\"/></KoruvantLevel>", -1);
    testing::internal::GetCapturedStdout();
    EXPECT_NE(log.text().find("Failed to create object: Unbuilt"), std::string::npos);
    EXPECT_NE(log.text().find("Failed to deserialize object: ObjectList"), std::string::npos);
    EXPECT_TRUE(level->files[0]->objects.empty());
    EXPECT_TRUE(engine->preRenderMeshes.empty());
    EXPECT_TRUE(engine->renderCallbacks.empty());
    EXPECT_EQ(engine->findGraphics("cam"), nullptr);
    EXPECT_EQ(gl.GetError(), GLenum(GL_NO_ERROR));
}

}  // namespace
