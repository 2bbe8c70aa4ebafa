// ObjectList: a logic element that loads a graphics sub-scene from
// "scenes/" of the package "world" into the logic loader's graphics engine
// and owns its objects. Cameras are graphics objects that need no GL.
#include "ObjectList.h"

#include <gtest/gtest.h>

#include "Logic/LogicEngine.h"
#include "SceneTestRig.h"

using kvtest::occurrences;
using kvtest::records;
using kvtest::StderrCapture;

namespace {

typedef std::vector<std::string> Lines;

class ObjectListTest : public ::testing::Test {
protected:
    ObjectListTest() : graphics(&sys.system, nullptr, "test"), logic(&sys.system, "test") {
        sys.mount("world", {{"scenes/cams.xml", "<Graphics><Camera name=\"c1\"/><Camera name=\"c2\"/></Graphics>"},
                            {"scenes/sub/bad.xml",
                             "<Graphics><Camera name=\"b1\"/><Unbuilt/><Camera name=\"b2\"/>"
                             "</Graphics>"},
                            {"scenes/inc.xml",
                             "<Graphics><Include file=\"sub/bad.xml\"/><Camera name=\"i\"/>"
                             "</Graphics>"}});
        // A package of the same paths that must not be read.
        sys.mount("ui", {{"scenes/cams.xml", "<Graphics><Camera name=\"wrong\"/></Graphics>"}});
        sys.system.pushPackage("ui");
    }

    // The level document comes in a second package file of "world".
    int load(const char* xml) {
        sys.mount("world", {{"scenes/level.xml", xml}});
        return loader.load("world", "scenes/level.xml", "KoruvantLevel");
    }

    kvtest::SceneSystem sys;
    GraphicsEngine graphics;
    LogicEngine logic;
    EngineObjectLoader<LogicBase> loader{&sys.system, &graphics, &logic};
};

TEST_F(ObjectListTest, LoadsScenesFileFromWorldWhateverTheCurrentPackage) {
    EXPECT_EQ(load("<KoruvantLevel><ObjectList name=\"cams\" file=\"cams.xml\"/>"
                   "<CameraLogic name=\"cl\" target=\"c2\"/></KoruvantLevel>"),
              0);
    ASSERT_EQ(records(loader), (Lines{"1 0 scenes/level.xml [cams cl]"}));
    auto* list = static_cast<ObjectList*>(loader.files[0]->objects[0].get());
    EXPECT_EQ(list->file, "cams.xml");
    ASSERT_TRUE(list->loader);
    EXPECT_EQ(records(*list->loader), (Lines{"1 0 scenes/cams.xml [c1 c2]"}));
    EXPECT_NE(graphics.findGraphics("c1"), nullptr);
    EXPECT_EQ(graphics.findGraphics("wrong"), nullptr);
}

TEST_F(ObjectListTest, FailingSubSceneIsDestroyedWithItsObjects) {
    StderrCapture log;
    testing::internal::CaptureStdout();
    EXPECT_EQ(load("<KoruvantLevel><ObjectList name=\"bad\" file=\"sub/bad.xml\"/>"
                   "<ObjectList name=\"inc\" file=\"inc.xml\"/></KoruvantLevel>"),
              -1);
    testing::internal::GetCapturedStdout();
    std::string text = log.text();
    EXPECT_EQ(occurrences(text, "Failed to create object: Unbuilt"), 2);
    EXPECT_EQ(occurrences(text, "Failed to deserialize object: ObjectList"), 1);
    // The dropped document is named with what failed in it, and the level's
    // loader keeps the list that failed.
    EXPECT_EQ(occurrences(text,
                          "ObjectList bad: the document \"scenes/sub/bad.xml\" failed at its element Unbuilt; "
                          "the level goes without it"),
              1);
    EXPECT_EQ(occurrences(text, "the level goes without it"), 1);
    EXPECT_EQ(loader.firstFailure, "ObjectList \"bad\"");
    // The failing list went with its cameras; the one whose failure lies in
    // an included document stays, with everything that did load.
    EXPECT_EQ(records(loader), (Lines{"1 0 scenes/level.xml [inc]"}));
    auto* inc = static_cast<ObjectList*>(loader.files[0]->objects[0].get());
    EXPECT_EQ(records(*inc->loader), (Lines{"1 0 scenes/inc.xml [i]", "2 1 scenes/sub/bad.xml [b1 b2]"}));
    EXPECT_EQ(graphics.graphics.size() + graphics.opaque.size(), 3u);
    EXPECT_EQ(graphics.renderCallbacks.size(), 3u);
}

TEST_F(ObjectListTest, TwoListsOfOneDocumentAreIndependent) {
    EXPECT_EQ(load("<KoruvantLevel><ObjectList name=\"a\" file=\"cams.xml\"/>"
                   "<ObjectList name=\"b\" file=\"cams.xml\"/></KoruvantLevel>"),
              0);
    auto* a = static_cast<ObjectList*>(loader.files[0]->objects[0].get());
    auto* b = static_cast<ObjectList*>(loader.files[0]->objects[1].get());
    EXPECT_EQ(records(*a->loader), records(*b->loader));
    EXPECT_NE(a->loader->files[0]->objects[0].get(), b->loader->files[0]->objects[0].get());
    EXPECT_EQ(graphics.renderCallbacks.size(), 4u);
    // Dropping one list's loader leaves the other's objects.
    delete a->loader;
    a->loader = nullptr;
    EXPECT_EQ(graphics.renderCallbacks.size(), 2u);
    EXPECT_EQ(graphics.findGraphics("c1"), b->loader->files[0]->objects[0].get());
}

// Sub-scenes loaded while a level loads share the level's include budget:
// a sub-scene that includes itself twice at every level stops there, and
// the lists after it cannot start over.
TEST_F(ObjectListTest, SubScenesShareTheLevelsIncludeBudget) {
    sys.mount("world",
              {{"scenes/loop.xml", "<Graphics><Include file=\"loop.xml\"/><Include file=\"loop.xml\"/></Graphics>"}});
    StderrCapture log;
    EXPECT_EQ(load("<KoruvantLevel><ObjectList name=\"a\" file=\"loop.xml\"/>"
                   "<ObjectList name=\"b\" file=\"loop.xml\"/></KoruvantLevel>"),
              0);
    auto* a = static_cast<ObjectList*>(loader.files[0]->objects[0].get());
    auto* b = static_cast<ObjectList*>(loader.files[0]->objects[1].get());
    EXPECT_EQ(a->loader->files.size(), size_t(kMaxIncludesPerLoad) + 1);
    EXPECT_EQ(b->loader->files.size(), 1u);
    EXPECT_EQ(occurrences(log.text(), "past 1024 includes in one load"), 1);
    // A later load has a budget of its own.
    EngineObjectLoader<GraphicsBase> later(&sys.system, &graphics);
    EXPECT_EQ(later.load("world", "scenes/loop.xml"), 0);
    EXPECT_EQ(later.files.size(), size_t(kMaxIncludesPerLoad) + 1);
}

TEST_F(ObjectListTest, MissingSubSceneLeavesAnEmptyList) {
    StderrCapture log;
    EXPECT_EQ(load("<KoruvantLevel><ObjectList name=\"none\" file=\"none.xml\"/></KoruvantLevel>"), 0);
    EXPECT_EQ(occurrences(log.text(), "EngineObjectLoader: Failed to open: \"world\" \"scenes/none.xml\""), 1);
    EXPECT_EQ(records(loader), (Lines{"1 0 scenes/level.xml [none]"}));
}

TEST_F(ObjectListTest, WithoutAGraphicsEngineItFails) {
    EngineObjectLoader<LogicBase> bare(&sys.system, nullptr, &logic);
    sys.mount("world", {{"scenes/level.xml", "<Logic><ObjectList name=\"x\" file=\"cams.xml\"/></Logic>"}});
    StderrCapture log;
    testing::internal::CaptureStdout();
    EXPECT_EQ(bare.load("world", "scenes/level.xml", "Logic"), -1);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(occurrences(log.text(), "ObjectList x: no graphics engine to load \"cams.xml\" into"), 1);
}

}  // namespace
