// glinfo under each GL variant: what it prints must be what the engine's
// context derives from the same Mesa overrides.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <sys/wait.h>

#include "EglFixture.h"
#include "GLVariant.h"

namespace {

struct ToolRun {
    std::string output;
    int status = -1;
};

ToolRun runGlinfo(const std::string& arguments) {
    ToolRun run;
    std::string command = std::string(KV_GLINFO_PATH) + " " + arguments + " 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return run;
    char buffer[512];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) run.output.append(buffer, n);
    int raw = pclose(pipe);
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return run;
}

const char* yesNo(bool b) { return b ? "yes" : "no"; }

// Sets the variant's overrides in this process; glinfo inherits them. No
// context is made here: glinfo makes its own.
class Glinfo : public ::testing::Test {
protected:
    void SetUp() override { kvtest::applyGLVariantEnvironment(variant()); }
    static std::string variant() { return kvtest::EglFixture::variant(); }
    static HeadlessGLContext::Profile profile() { return kvtest::EglFixture::profile(); }
};

TEST_F(Glinfo, PrintsWhatTheContextOffersUnderTheVariant) {
    const kvtest::GLVariantExpectation* e = kvtest::expectedCapabilities(variant());
    if (!e) GTEST_SKIP() << "no expectations for GL variant \"" << variant() << "\"";
    ToolRun run = runGlinfo(profile() == HeadlessGLContext::LegacyProfile ? "--legacy" : "");
    ASSERT_EQ(run.status, 0) << run.output;
    char line[128];
    std::snprintf(line, sizeof line, "GL version number: %d.%d\n", e->major, e->minor);
    EXPECT_NE(run.output.find(line), std::string::npos) << run.output;
    std::snprintf(line, sizeof line, "GLSL version number: %d\n", e->glsl);
    EXPECT_NE(run.output.find(line), std::string::npos) << run.output;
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
        std::snprintf(line, sizeof line, "\n%s: %s\n", f.first, yesNo(f.second));
        EXPECT_NE(run.output.find(line), std::string::npos) << line << run.output;
    }
    EXPECT_NE(run.output.find("Renderer: llvmpipe"), std::string::npos) << run.output;
}

TEST_F(Glinfo, ListsEveryExtensionOnRequest) {
    ToolRun plain = runGlinfo(profile() == HeadlessGLContext::LegacyProfile ? "--legacy" : "");
    ToolRun listed = runGlinfo(std::string("--extensions") +
                           (profile() == HeadlessGLContext::LegacyProfile ? " --legacy" : ""));
    ASSERT_EQ(listed.status, 0);
    unsigned count = 0;
    size_t at = plain.output.find("Extensions: ");
    ASSERT_NE(at, std::string::npos);
    std::sscanf(plain.output.c_str() + at, "Extensions: %u", &count);
    size_t indented = 0;
    for (size_t p = listed.output.find("\n  "); p != std::string::npos; p = listed.output.find("\n  ", p + 1))
        ++indented;
    EXPECT_GT(count, 0u);
    EXPECT_EQ(indented, count);
    EXPECT_NE(listed.output.find("\n  GL_ARB_vertex_buffer_object\n"), std::string::npos);
}

TEST_F(Glinfo, HelpAndUnknownOptions) {
    ToolRun help = runGlinfo("--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.output.rfind("usage: glinfo", 0), 0u) << help.output;
    EXPECT_EQ(runGlinfo("--bogus").status, 2);
}

}  // namespace
