// scenecheck under each GL variant: every scene document of the built main
// package loads cleanly, and a package written here shows the report of
// documents, objects, sub-scenes, log lines and properties.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "EglFixture.h"
#include "GLVariant.h"
#include "TarWriter.h"
#include "TestSupport.h"

namespace {

// Sets the variant's overrides in this process; the tool inherits them and
// makes its own context.
class Scenecheck : public ::testing::Test {
protected:
    void SetUp() override { kvtest::applyGLVariantEnvironment(kvtest::EglFixture::variant()); }
    static kvtest::ToolRun run(const std::string& args) {
        bool legacy = kvtest::EglFixture::profile() == HeadlessGLContext::LegacyProfile;
        return kvtest::runTool(KV_SCENECHECK, (legacy ? "--legacy " : "") + args);
    }
};

// The "scenes/*.xml" members of a tar archive.
std::vector<std::string> sceneDocuments(const std::string& tar) {
    std::vector<std::string> out;
    for (size_t at = 0; at + 512 <= tar.size();) {
        std::string name(tar.c_str() + at, strnlen(tar.c_str() + at, 100));
        if (name.empty()) break;
        size_t size = std::strtoul(std::string(tar, at + 124, 12).c_str(), nullptr, 8);
        if (name.compare(0, 7, "scenes/") == 0 && name.size() > 4 && name.compare(name.size() - 4, 4, ".xml") == 0)
            out.push_back(name);
        at += 512 + (size + 511) / 512 * 512;
    }
    return out;
}

// The section a document of the main package is read with: the first known
// section element it holds, else "Graphics".
std::string sectionOf(const std::string& tar, const std::string& document) {
    size_t at = tar.find(document + '\0');
    std::string text = at == std::string::npos ? "" : tar.substr(at + 512, 4096);
    size_t first = std::string::npos;
    std::string section = "Graphics";
    for (const char* name : {"Graphics", "Sounds", "Logic", "KoruvantLevel"}) {
        size_t found = text.find(std::string("<") + name);
        if (found < first) {
            first = found;
            section = name;
        }
    }
    return section;
}

// Logic documents that refer to the objects of graphics documents, loaded
// after them as the benchmark loads them.
const struct {
    const char* logic;
    std::vector<std::string> graphics;
} kLogicWithGraphics[] = {
    {"scenes/layout_demo_logic.xml", {"scenes/layout_demo.xml"}},
    {"scenes/ui_logic.xml", {"scenes/ui_graphics.xml"}},
};

bool needsGraphics(const std::string& document) {
    for (const auto& pair : kLogicWithGraphics)
        if (document == pair.logic) return true;
    return false;
}

// Documents of the main package that log on their own, with the lines they
// log ("log: " lines, in order); every other document logs nothing.
struct ExpectedLog {
    const char* document;
    std::vector<std::string> lines;
};
const ExpectedLog kExpectedLogs[] = {
    // Level sub-scenes need the heads-up display the level loads before
    // them: on their own they log its absence.
    // The sky it reflects and the HUD's feature box come with the level.
    {"scenes/planet.xml",
     {"CubeMap::activate cannot find <NightSky>", "PlanetTessellated unable to find infobox!",
      "LightOrbs unable to find infobox: DashInfoBox", "DeferredEngine unable to find infobox...",
      "Deferred engine unable to find object NightSky"}},
    {"scenes/terrain.xml",
     {"ShadowMap TerrainShadow is unable to find its info box DashInfoBox", "Terrain is unable to find the infobox",
      "ActionShape is unable to find DashboardInfoBox: DashInfoBox"}},
};

// The "log: " lines of a report.
std::vector<std::string> logLines(const std::string& out) {
    std::vector<std::string> lines;
    for (size_t at = 0; (at = out.find("log: ", at)) != std::string::npos;) {
        size_t end = out.find('\n', at);
        lines.push_back(out.substr(at + 5, end - at - 5));
        at = end;
    }
    return lines;
}

TEST_F(Scenecheck, EveryDocumentOfTheMainPackageLoadsCleanly) {
    std::string tar = kvtest::readFile(KV_MAIN_PACKAGE);
    std::vector<std::string> documents = sceneDocuments(tar);
    EXPECT_GE(documents.size(), 2u);
    for (const std::string& document : documents) {
        SCOPED_TRACE(document);
        if (needsGraphics(document)) continue;
        kvtest::ToolRun r =
            run("--section " + sectionOf(tar, document) + " " + std::string(KV_MAIN_PACKAGE) + " " + document);
        std::vector<std::string> expected;
        for (const ExpectedLog& e : kExpectedLogs)
            if (document == e.document) expected = e.lines;
        if (expected.empty()) {
            EXPECT_EQ(r.status, 0) << r.out;
        }
        EXPECT_EQ(logLines(r.out), expected) << r.out;
    }
    kvtest::ToolRun cube = run(std::string(KV_MAIN_PACKAGE) + " scenes/cube.xml");
    EXPECT_EQ(cube.out,
              "file 1 parent 0 scenes/cube.xml\n"
              "file 2 parent 1 scenes/cube_mesh.xml\n"
              "  MeshGraphics Cube\n"
              "result 0\n");
}

TEST_F(Scenecheck, LogicDocumentsLoadCleanlyAfterTheirGraphics) {
    for (const auto& pair : kLogicWithGraphics) {
        SCOPED_TRACE(pair.logic);
        std::string arguments = "--section Logic";
        for (const std::string& g : pair.graphics) arguments += " --graphics " + g;
        kvtest::ToolRun r = run(arguments + " " + KV_MAIN_PACKAGE + " " + pair.logic);
        EXPECT_EQ(r.status, 0) << r.out;
        EXPECT_EQ(r.out.find("log:"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find(std::string(" ") + pair.logic + "\n"), std::string::npos) << r.out;
    }
    // Alone, the demo's manager finds none of its targets.
    kvtest::ToolRun alone = run(std::string("--section Logic ") + KV_MAIN_PACKAGE + " scenes/layout_demo_logic.xml");
    EXPECT_EQ(alone.status, 1);
    EXPECT_NE(alone.out.find("log: LayoutManager[DemoLayout]: Cannot find quadgraphics \"DemoTitle\"\n"),
              std::string::npos)
        << alone.out;
}

TEST_F(Scenecheck, ReportsDocumentsObjectsFailuresAndProperties) {
    kvtest::TempDir dir;
    dir.write("pkg/scenes/level.xml",
              "<Scene><KoruvantLevel>"
              "<Property name=\"detail\" default=\"high\"/>"
              "<ObjectList name=\"cams\" file=\"cams.xml\" />"
              "<Include file=\"more.xml\" condition=\"detail == high\"/>"
              "<Unbuilt/>"
              "</KoruvantLevel></Scene>");
    dir.write("pkg/scenes/cams.xml", "<Graphics><Camera name=\"cam\"/></Graphics>");
    dir.write("pkg/scenes/more.xml", "<KoruvantLevel><CameraLogic name=\"follow\" target=\"cam\"/></KoruvantLevel>");
    kvtest::ToolRun r = run("--section KoruvantLevel " + dir.path() + "/pkg scenes/level.xml");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out,
              "file 1 parent 0 scenes/level.xml\n"
              "  ObjectList cams\n"
              "    file 1 parent 0 scenes/cams.xml\n"
              "      Camera cam\n"
              "file 2 parent 1 scenes/more.xml\n"
              "  CameraLogic follow\n"
              "log: Failed to create object: Unbuilt\n"
              "property detail = high\n"
              "result -1\n");

    kvtest::ToolRun missing = run(dir.path() + "/pkg scenes/none.xml");
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.out,
              "log: EngineObjectLoader: Failed to open: \"world\" \"scenes/none.xml\"\n"
              "result 0\n");
}

TEST_F(Scenecheck, Usage) {
    kvtest::ToolRun help = run("--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("usage: scenecheck"), std::string::npos);
    EXPECT_EQ(run("").status, 2);
    EXPECT_EQ(run("--bogus a b").status, 2);
    EXPECT_EQ(run("onlyone").status, 2);
}

}  // namespace
