// terrainlab builds a terrain level without GL: its report, a height query
// that agrees with the generator, its two pictures, and the levels it
// refuses.
#include <gtest/gtest.h>

#include <string>

#include "TarWriter.h"
#include "TestSupport.h"

namespace {

TEST(Terrainlab, ReportsALevelAndItsHeightAndWritesItsPictures) {
    kvtest::TempDir dir;
    kvtest::ToolRun r = kvtest::runTool(KV_TERRAINLAB, "--level 4 --mode 2 --at 0,0 --texture " + dir.path() +
                                                           "/t.png --render " + dir.path() + "/r.png");
    EXPECT_EQ(r.status, 0) << r.err;
    for (const char* line : {"level 4\n", "heights 17 x 17\n", "patches 1 x 1 of 16 x 16 vertices\n", "vertices 1350\n",
                             "triangles 450\n", "memory heights 1156 vertices 43200 indices 2700\n"})
        EXPECT_NE(r.out.find(line), std::string::npos) << line << r.out;
    EXPECT_NE(r.out.find("at 0,0 height "), std::string::npos) << r.out;
    for (const char* png : {"/t.png", "/r.png"})
        EXPECT_EQ(kvtest::readFile(dir.path() + png).compare(0, 8, "\x89PNG\r\n\x1a\n"), 0) << png;
}

TEST(Terrainlab, RefusesLevelsOutsideOneToTwelve) {
    for (const char* args : {"--level 0", "--level 13", "--level -1", "", "--level 4 --at 3"}) {
        SCOPED_TRACE(args);
        EXPECT_EQ(kvtest::runTool(KV_TERRAINLAB, args).status, 2);
    }
    EXPECT_EQ(kvtest::runTool(KV_TERRAINLAB, "--help").status, 0);
}

}  // namespace
