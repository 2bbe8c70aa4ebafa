// uishot under each GL variant: the main package's quad demo laid out for a
// screen size, one line per quad with its rectangle and program set, its
// text drawn with the package's faces, and the frame written as a PNG file.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "EglFixture.h"
#include "GLVariant.h"
#include "TarWriter.h"
#include "TestSupport.h"

namespace {

class Uishot : public ::testing::Test {
protected:
    void SetUp() override { kvtest::applyGLVariantEnvironment(kvtest::EglFixture::variant()); }
    kvtest::ToolRun run(const std::string& arguments) {
        std::string legacy = kvtest::EglFixture::profile() == HeadlessGLContext::LegacyProfile ? "--legacy " : "";
        return kvtest::runTool(KV_UISHOT_PATH, legacy + arguments);
    }
};

TEST_F(Uishot, LaysOutTheDemoAndWritesTheFrame) {
    kvtest::TempDir dir;
    std::string png = dir.path() + "/demo.png";
    kvtest::ToolRun r = run("--size 640x360 --out " + png + " " KV_MAIN_PACKAGE " scenes/quads_demo.xml");
    ASSERT_EQ(r.status, 0) << r.out;
    for (const char* line : {
             "DemoBackdrop/dim rect 0.0000 0.0000 1.0000 0.5625 program color_op shaders/color_op.vert "
             "shaders/color_op.frag texture -\n",
             "DemoPanel/play rect 0.4100 0.2138 0.1800 0.0675 program quad_tex shaders/quad_tex.vert "
             "shaders/quad_tex.frag texture 0.0039 0.3806 0.4922 0.3433\n",
             "DemoPanel/panelFrame_tl rect 0.2375 0.0887 0.0125 0.0125 program quad_tex",
             "DemoBadge/badge rect 0.9025 0.0225 0.0675 0.0675 program tex_op shaders/quad_image.vert "
             "shaders/quad_image.frag texture 0.0156 0.0156 0.9688 0.9688\n",
         }) {
        EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
    }
    // The text quads take their size from text drawn with the package's
    // faces: each label is wider than it is high.
    for (const char* label : {"title", "playLabel", "quitLabel", "hint"}) {
        SCOPED_TRACE(label);
        std::string prefix = std::string("DemoText/") + label + " rect ";
        size_t at = r.out.find(prefix);
        ASSERT_NE(at, std::string::npos) << r.out;
        double x = 0, y = 0, w = 0, h = 0;
        ASSERT_EQ(std::sscanf(r.out.c_str() + at + prefix.size(), "%lf %lf %lf %lf", &x, &y, &w, &h), 4);
        EXPECT_GT(h, 0.02);
        EXPECT_GT(w, h);
    }
    std::string bytes = kvtest::readFile(png);
    ASSERT_GT(bytes.size(), 8u);
    EXPECT_EQ(bytes.substr(1, 3), "PNG");

    // Twice the pixels: the same layout, border pieces of half the size.
    kvtest::ToolRun large = run("--size 1280x720 " KV_MAIN_PACKAGE " scenes/quads_demo.xml");
    ASSERT_EQ(large.status, 0);
    EXPECT_NE(large.out.find("DemoPanel/play rect 0.4100 0.2138 0.1800 0.0675"), std::string::npos);
    EXPECT_NE(large.out.find("DemoPanel/panelFrame_tl rect 0.2438 0.0950 0.0063 0.0063"), std::string::npos)
        << large.out;
}

// The layout demo: its manager places quads of one object against the
// other's, and touches replay through the objects' hit-testing.
TEST_F(Uishot, LayoutDemoWithItsManagerAndTouches) {
    kvtest::ToolRun r =
        run("--logic scenes/layout_demo_logic.xml --touch 0,0.545,0.225 --touch 2,0.3,0.3"
            " --touch 1,0.3,0.3 --touch 0,0.05,0.6 " KV_MAIN_PACKAGE " scenes/layout_demo.xml");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    for (const char* line : {
             "DemoTitle/titleBar rect 0.0600 0.0337 0.8800 0.0675 ",
             // Below the other object's bar.
             "DemoPanel/panel rect 0.0600 0.1575 0.4200 0.3375 ",
             // The frame of the other object's bar.
             "DemoPanel/titleFrame_tl rect 0.0537 0.0275 0.0063 0.0063 ",
             "DemoPanel/start rect 0.4800 0.2025 0.1300 0.0487 ",
             // The notch: the side column stops above the button.
             "DemoPanel/panelFrame_outlet3_right rect 0.4800 0.1575 0.0063 0.0388 ",
             "DemoPanel/panelFrame_outlet5_inv-top rect 0.4863 0.1963 0.1238 0.0063 ",
             // The clipped text runs past its box.
             "DemoTitle/clipBox rect 0.0800 0.4275 0.3000 0.0450 ",
             "touch 0 0.5450 0.2250 result 2\n  DemoPanel start 0.0650 0.0225 1 0\n",
             "touch 2 0.3000 0.3000 result 2\n  DemoPanel start -0.1800 0.0975 0 1\n",
             "touch 1 0.3000 0.3000 result 1\n  DemoPanel start -0.1800 0.0975 0 1\n",
             "touch 0 0.0500 0.6000 result 0\n",
         }) {
        EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
    }
    size_t at = r.out.find("DemoTitle/clippedText rect ");
    ASSERT_NE(at, std::string::npos);
    double x = 0, y = 0, w = 0, h = 0;
    ASSERT_EQ(std::sscanf(r.out.c_str() + at + 27, "%lf %lf %lf %lf", &x, &y, &w, &h), 4);
    EXPECT_GT(x + w, 0.38);

    // Without the manager each object places its own quads: the panel has
    // no bar to hang from.
    kvtest::ToolRun alone = run(KV_MAIN_PACKAGE " scenes/layout_demo.xml");
    ASSERT_EQ(alone.status, 0);
    EXPECT_EQ(alone.out.find("DemoPanel/panel rect 0.0600 0.1575"), std::string::npos) << alone.out;
    EXPECT_EQ(run("--touch 0,1 " KV_MAIN_PACKAGE " scenes/layout_demo.xml").status, 2);
}

TEST_F(Uishot, FailsOnAMissingDocumentOrBadArguments) {
    EXPECT_EQ(run(KV_MAIN_PACKAGE " scenes/none.xml").status, 1);
    EXPECT_EQ(run(KV_MAIN_PACKAGE " scenes/cube.xml").status, 1);
    EXPECT_EQ(run("--size 0x10 " KV_MAIN_PACKAGE " scenes/quads_demo.xml").status, 2);
    EXPECT_EQ(run("only-one-argument").status, 2);
    kvtest::ToolRun help = run("--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("usage: uishot"), std::string::npos);
}

}  // namespace
