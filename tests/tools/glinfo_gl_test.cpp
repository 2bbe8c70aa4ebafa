// glinfo under each GL variant: what it prints must be what the engine's
// context derives from the same Mesa overrides.
#include <gtest/gtest.h>

#include <string>

#include "EglFixture.h"
#include "GLVariant.h"
#include "TestSupport.h"

namespace {

kvtest::ToolRun runGlinfo(const std::string& arguments) { return kvtest::runTool(KV_GLINFO_PATH, arguments); }

const char* yesNo(bool b) { return b ? "yes" : "no"; }

// Sets the variant's overrides in this process; glinfo inherits them. No
// context is made here: glinfo makes its own.
class Glinfo : public ::testing::Test {
protected:
    // The variant's overrides are set before each test, so every glinfo child run inherits them.
    void SetUp() override { kvtest::applyGLVariantEnvironment(variant()); }
    static std::string variant() { return kvtest::EglFixture::variant(); }
    static HeadlessGLContext::Profile profile() { return kvtest::EglFixture::profile(); }
};

TEST_F(Glinfo, PrintsWhatTheContextOffersUnderTheVariant) {
    const kvtest::GLVariantExpectation* e = kvtest::expectedCapabilities(variant());
    if (!e) GTEST_SKIP() << "no expectations for GL variant \"" << variant() << "\"";
    // A legacy-profile fixture needs --legacy so glinfo makes the same kind of context.
    kvtest::ToolRun run = runGlinfo(profile() == HeadlessGLContext::LegacyProfile ? "--legacy" : "");
    ASSERT_EQ(run.status, 0) << run.out;
    // snprintf truncates at 128 bytes, which is enough for these fixed labels.
    char line[128];
    std::snprintf(line, sizeof line, "GL version number: %d.%d\n", e->major, e->minor);
    EXPECT_NE(run.out.find(line), std::string::npos) << run.out;
    std::snprintf(line, sizeof line, "GLSL version number: %d\n", e->glsl);
    EXPECT_NE(run.out.find(line), std::string::npos) << run.out;
    const std::pair<const char*, bool> flags[] = {
        {"Core profile", e->coreProfile},
        {"Vertex-array objects", e->vertexArrayObjects},
        {"Instancing", e->instancing},
        {"Tessellation", e->tessellation},
        {"Multiple render targets", e->multipleRenderTargets},
        {"Anisotropic filtering", e->anisotropicFiltering},
        {"PVRTC", false},
    };
    for (const auto& f : flags) {
        // The leading newline anchors the label at the start of a line, so "Instancing" can't
        // match the tail of a longer label.
        std::snprintf(line, sizeof line, "\n%s: %s\n", f.first, yesNo(f.second));
        EXPECT_NE(run.out.find(line), std::string::npos) << line << run.out;
    }
    EXPECT_NE(run.out.find("Renderer: llvmpipe"), std::string::npos) << run.out;
}

TEST_F(Glinfo, ListsEveryExtensionOnRequest) {
    kvtest::ToolRun plain = runGlinfo(profile() == HeadlessGLContext::LegacyProfile ? "--legacy" : "");
    kvtest::ToolRun listed =
        runGlinfo(std::string("--extensions") + (profile() == HeadlessGLContext::LegacyProfile ? " --legacy" : ""));
    ASSERT_EQ(listed.status, 0);
    unsigned count = 0;
    size_t at = plain.out.find("Extensions: ");
    ASSERT_NE(at, std::string::npos);
    // count stays 0 if sscanf finds no number, which then fails the EXPECT_GT below.
    std::sscanf(plain.out.c_str() + at, "Extensions: %u", &count);
    size_t indented = 0;
    // Each extension in the listing sits on its own line indented by two spaces. The number of "\n
    // " matches must equal the count glinfo prints without --extensions.
    for (size_t p = listed.out.find("\n  "); p != std::string::npos; p = listed.out.find("\n  ", p + 1)) ++indented;
    EXPECT_GT(count, 0u);
    EXPECT_EQ(indented, count);
    EXPECT_NE(listed.out.find("\n  GL_ARB_vertex_buffer_object\n"), std::string::npos);
}

TEST_F(Glinfo, HelpAndUnknownOptions) {
    kvtest::ToolRun help = runGlinfo("--help");
    EXPECT_EQ(help.status, 0);
    // rfind with position 0 checks only for the prefix, so the usage must be the very first text.
    EXPECT_EQ(help.out.rfind("usage: glinfo", 0), 0u) << help.out;
    EXPECT_EQ(runGlinfo("--bogus").status, 2);
}

}  // namespace
