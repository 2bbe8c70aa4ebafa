/*
 * The tests run MeshParseHelper::parse over documents held in memory by a GLTestSystem, with files
 * resolved under "scenes/". The fixture's callback records "name:binary" for each mesh element it
 * receives and returns false for the one named by failOn. Meshes inside documents named by Include
 * elements reach the callback in document order, while meshes in the opened document itself do
 * not. Unresolved files, names leaving the folder and a failing callback each log one message,
 * stop the walk and make parse return false.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GLTestSystem.h"
#include "TestSupport.h"
#include "core/TreeVisitor.h"
#include "graphics/MeshParseHelper.h"

namespace {

using kvtest::GLTestSystem;
using kvtest::StderrCapture;
typedef std::vector<std::string> Strings;

class MeshParseHelperTest : public ::testing::Test {
protected:
    void SetUp() override { system.pushPackage("main"); }
    GLTestSystem system;
    Strings read;  // "name:binary" of every mesh element handed out
    // An empty failOn also matches a mesh without a name attribute; every mesh in these documents
    // has one.
    std::string failOn;

    bool parse(const char* file) {
        // The lambda captures this, so each call sees the current failOn and appends to the
        // fixture's read.
        return MeshParseHelper::parse(String(file), &system, [this](TreeVisitor& v) {
            String name, binary;
            v.attr("name", &name).attr("binary", &binary);
            if (failOn == name.c_str()) return false;
            read.push_back(std::string(name.c_str()) + ":" + binary.c_str());
            return true;
        });
    }
};

TEST_F(MeshParseHelperTest, ReadsIncludesInOrderAndIgnoresEverythingElse) {
    system.add("scenes/fire.xml",
               "<Graphics><MeshGraphics name=\"direct\"/><Include file=\"fire/logs.xml\"/><Other/>"
               "<Include file=\"fire/flame.xml\"/><Include file=\"fire/logs.xml\"/></Graphics>");
    system.add("scenes/fire/logs.xml",
               "<Graphics><MeshGraphics name=\"log1\" binary=\"log.bin\"/><Include file=\"fire/flame.xml\"/>"
               "<Light/><MeshGraphics name=\"log2\" binary=\"log.bin\"/></Graphics>");
    system.add("scenes/fire/flame.xml", "<Graphics><MeshGraphics name=\"flame\" binary=\"@{flameFile}\"/></Graphics>");
    // The variable is set before parse runs, and "@{flameFile}" is expanded in the binary
    // attribute.
    system.variables.get("flameFile")->value = "flame.bin";
    StderrCapture capture;
    EXPECT_TRUE(parse("fire.xml"));
    // "direct", which sits in fire.xml itself, is not handed out. The Include inside logs.xml is
    // not followed, and the repeated logs.xml is read a second time.
    EXPECT_EQ(read, (Strings{"log1:log.bin", "log2:log.bin", "flame:flame.bin", "log1:log.bin", "log2:log.bin"}));
    EXPECT_EQ(capture.text(), "");
}

TEST_F(MeshParseHelperTest, FailuresLogAndStopTheWalk) {
    system.add("scenes/a.xml",
               "<Graphics><MeshGraphics name=\"a1\"/><MeshGraphics name=\"bad\"/>"
               "<MeshGraphics name=\"a3\"/></Graphics>");
    system.add("scenes/b.xml", "<Graphics><MeshGraphics name=\"b1\"/></Graphics>");
    struct Case {
        const char* file;
        const char* document;  // placed as scenes/top.xml when not null
        const char* failOn;
        Strings read;
        const char* message;
    };
    // The walk stops at the first failure: gone.xml keeps the second b.xml from being read, and
    // "bad" keeps a3 and b.xml from being read.
    const Case cases[] = {
        {"missing.xml", nullptr, "", {}, "MeshParseHelper is unable to resolve resource: scenes/missing.xml\n"},
        {"../top.xml", nullptr, "", {}, "MeshParseHelper is unable to resolve resource: scenes/../top.xml\n"},
        {"top.xml",
         "<Graphics><Include file=\"b.xml\"/><Include file=\"gone.xml\"/><Include file=\"b.xml\"/></Graphics>",
         "",
         {"b1"},
         "MeshParseHelper is unable to resolve sub-resource: scenes/gone.xml\n"},
        {"top.xml",
         "<Graphics><Include file=\"/b.xml\"/></Graphics>",
         "",
         {},
         "MeshParseHelper is unable to resolve sub-resource: scenes//b.xml\n"},
        {"top.xml",
         "<Graphics><Include file=\"x/../../b.xml\"/></Graphics>",
         "",
         {},
         "MeshParseHelper is unable to resolve sub-resource: scenes/x/../../b.xml\n"},
        {"top.xml",
         "<Graphics><Include file=\"a.xml\"/><Include file=\"b.xml\"/></Graphics>",
         "bad",
         {"a1"},
         "MeshParseHelper is unable to parse mesh bad\n"},
    };
    for (const Case& c : cases) {
        if (c.document) system.add("scenes/top.xml", c.document);
        read.clear();
        failOn = c.failOn;
        StderrCapture capture;
        EXPECT_FALSE(parse(c.file)) << c.file;
        Strings names;
        // Only the names are compared, since most of these meshes have no binary attribute.
        for (const std::string& r : read) names.push_back(r.substr(0, r.find(':')));
        EXPECT_EQ(names, c.read) << c.message;
        EXPECT_NE(capture.text().find(c.message), std::string::npos) << capture.text();
    }
    // Names leaving "scenes/" never reach the System.
    for (const std::string& path : system.lookups) EXPECT_EQ(path.find(".."), std::string::npos) << path;
}

}  // namespace
