/*
 * Tests capability detection and context construction against the recording fake GL. Most tests
 * call FakeGL::install, set the version, GLSL, extension and integer answers, then run
 * GLCapabilities::detect and compare the parsed fields. The parameterised table covers legacy
 * desktop, core profile, OpenGL ES and unparsable version texts. Separate tests cover exact
 * extension-name matching, copied texts, indexed extension order, space splitting, the string
 * fallback and log lines. The last group checks GLStateImpl: core profile makes, binds and deletes
 * its own vertex array and has a cache, and both capability getters return one record.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FakeGL.h"
#include "TestSupport.h"
#include "gl/GLCapabilities.h"
#include "gl/GLStateImpl.h"
#include "gl/GraphicsCache.h"

namespace {

using kvtest::FakeGL;

// One table row: label names the generated test through the name lambda below the table, the next
// four fields are what the fake answers, and the rest are the values detect must derive.
struct CapsCase {
    const char* label;
    const char* version;
    const char* glsl;
    std::vector<std::string> extensions;
    // Answer to GL_MAX_COLOR_ATTACHMENTS. The table expects multipleRenderTargets false at 2 and 1
    // attachments even where version or extension would allow it, and true at 4 and 8.
    int colorAttachments;
    // expected
    int major, minor, glslVersion;
    // es drives two checks: openGLES must equal it and desktopGL must be its negation in every
    // row.
    bool es, core, vao, instancing, tessellation, mrt;
};

class CapabilityDetection : public ::testing::TestWithParam<CapsCase> {};

// The fake is filled before detect because detect reads all its answers then; changing the fake
// afterwards would not alter caps.
TEST_P(CapabilityDetection, DerivesVersionsAndFlags) {
    const CapsCase& c = GetParam();
    FakeGL& fake = FakeGL::install();
    fake.version = c.version;
    fake.shadingLanguageVersion = c.glsl;
    fake.extensions = c.extensions;
    // integers maps a GetIntegerv query to the value the fake reports for it.
    fake.integers[GL_MAX_COLOR_ATTACHMENTS] = c.colorAttachments;
    GLCapabilities caps;
    caps.detect();
    EXPECT_EQ(caps.majorVersion, c.major);
    EXPECT_EQ(caps.minorVersion, c.minor);
    EXPECT_EQ(caps.glslVersion, c.glslVersion);
    EXPECT_EQ(caps.openGLES, c.es);
    EXPECT_EQ(caps.desktopGL, !c.es);
    EXPECT_EQ(caps.coreProfile, c.core);
    EXPECT_EQ(caps.vertexArrayObjects, c.vao);
    EXPECT_EQ(caps.instancing, c.instancing);
    EXPECT_EQ(caps.tessellation, c.tessellation);
    EXPECT_EQ(caps.multipleRenderTargets, c.mrt);
    // hasFeature must agree with the plain fields, so the two ways of asking cannot drift apart.
    EXPECT_EQ(caps.hasFeature(GLCapabilities::FeatureInstancing), c.instancing);
    EXPECT_EQ(caps.hasFeature(GLCapabilities::FeatureTessellation), c.tessellation);
}

// Shared empty extension list for the rows that offer none. Worked rows: "4.1" as GLSL gives 401
// but "4.10" gives 410, so the minor part is not padded. Core is true for 3.2 and 4.1 even without
// "Core Profile" in the text, but false for 3.1. A 2.1 context gets vertex-array objects only from
// GL_APPLE_vertex_array_object, and ES 2.0 only from GL_OES_vertex_array_object. ES 3.1 gets
// tessellation only with GL_EXT_tessellation_shader. Unparsable texts leave all versions at 0.
const std::vector<std::string> none;

// One case a line: the table reads across, as the fields are declared.
// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Versions, CapabilityDetection,
    ::testing::Values(
        CapsCase{"legacy21", "2.1 Mesa 22.3.6", "1.20", none, 8, 2, 1, 120, false, false, false, false, false, false},
        CapsCase{"legacy21Apple", "2.1 NVIDIA-10.4", "1.20", {"GL_APPLE_vertex_array_object"}, 8, 2, 1, 120, false,
                 false, true, false, false, false},
        CapsCase{"desktop31", "3.1 Mesa", "1.40", none, 8, 3, 1, 140, false, false, true, true, false, false},
        CapsCase{"core32", "3.2 (Core Profile) Mesa 22.3.6", "1.50", none, 8, 3, 2, 150, false, true, true, true,
                 false, false},
        CapsCase{"core32NvDrawBuffers", "3.2 (Core Profile)", "1.50", {"GL_NV_draw_buffers"}, 8, 3, 2, 150, false,
                 true, true, true, false, true},
        CapsCase{"core41", "4.1 ATI-4.6.21", "4.10", none, 8, 4, 1, 410, false, true, true, true, true, true},
        CapsCase{"core41FewAttachments", "4.1 ATI-4.6.21", "4.10", none, 2, 4, 1, 410, false, true, true, true, true,
                 false},
        CapsCase{"glslShortMinor", "4.1 fake", "4.1", none, 8, 4, 1, 401, false, true, true, true, true, true},
        CapsCase{"es20", "OpenGL ES 2.0 Apple A7", "OpenGL ES GLSL ES 1.00", {"GL_OES_vertex_array_object"}, 4, 2, 0,
                 100, true, false, true, false, false, false},
        CapsCase{"es20DrawBuffers", "OpenGL ES 2.0", "OpenGL ES GLSL ES 1.00", {"GL_NV_draw_buffers"}, 4, 2, 0, 100,
                 true, false, false, false, false, true},
        CapsCase{"es20OneAttachment", "OpenGL ES 2.0", "OpenGL ES GLSL ES 1.00", {"GL_NV_draw_buffers"}, 1, 2, 0, 100,
                 true, false, false, false, false, false},
        CapsCase{"es30", "OpenGL ES 3.0 V@1", "OpenGL ES GLSL ES 3.00", none, 4, 3, 0, 300, true, false, true, true,
                 false, true},
        CapsCase{"es31TessExtension", "OpenGL ES 3.1", "OpenGL ES GLSL ES 3.10", {"GL_EXT_tessellation_shader"}, 4, 3,
                 1, 310, true, false, true, true, true, true},
        CapsCase{"es31", "OpenGL ES 3.1", "OpenGL ES GLSL ES 3.10", none, 4, 3, 1, 310, true, false, true, true, false,
                 true},
        CapsCase{"es32", "OpenGL ES 3.2", "OpenGL ES GLSL ES 3.20", none, 4, 3, 2, 320, true, false, true, true, true,
                 true},
        CapsCase{"unparsable", "Fake GL", "none", none, 8, 0, 0, 0, false, false, false, false, false, false},
        CapsCase{"esTextOnDesktopPattern", "OpenGL ES-CM 1.1", "", none, 8, 0, 0, 0, true, false, false, false, false,
                 false}),
    [](const ::testing::TestParamInfo<CapsCase>& info) { return std::string(info.param.label); });
// clang-format on

TEST(CapabilityDetection, CompressedFormatsAndAnisotropyComeFromExactExtensionNames) {
    // Each of the five extension names is given exactly, so every flag must come out true.
    FakeGL& fake = FakeGL::install();
    fake.version = "OpenGL ES 3.0";
    fake.shadingLanguageVersion = "OpenGL ES GLSL ES 3.00";
    fake.extensions = {"GL_IMG_texture_compression_pvrtc", "GL_EXT_texture_compression_dxt1",
                       "GL_OES_compressed_ETC1_RGB8_texture", "GL_AMD_compressed_ATC_texture",
                       "GL_EXT_texture_filter_anisotropic"};
    GLCapabilities caps;
    caps.detect();
    EXPECT_TRUE(caps.pvrtc && caps.dxt1 && caps.etc1 && caps.atc && caps.anisotropicFiltering);

    // Each name now differs from the real one by a suffix, a truncation, case and prefix, or a
    // trailing space. None may match, which shows the lookup compares whole names.
    fake.extensions = {"GL_IMG_texture_compression_pvrtc2", "GL_EXT_texture_compression_dxt", "etc1",
                       "GL_AMD_compressed_ATC_texture_x", "GL_EXT_texture_filter_anisotropic "};
    // A fresh record, so nothing set by the first detect can carry over into these checks.
    GLCapabilities partial;
    partial.detect();
    EXPECT_FALSE(partial.pvrtc || partial.dxt1 || partial.etc1 || partial.atc || partial.anisotropicFiltering);
}

TEST(CapabilityDetection, TextsAreCopiedAndNullTextsAreEmpty) {
    FakeGL& fake = FakeGL::install();
    fake.vendor = "Vendor X";
    fake.renderer = "Renderer Y";
    GLCapabilities caps;
    caps.detect();
    EXPECT_EQ(std::string(caps.vendor.c_str()), "Vendor X");
    EXPECT_EQ(std::string(caps.renderer.c_str()), "Renderer Y");
    // No version was set here, so this is the fake's default version text, copied into the record.
    EXPECT_EQ(std::string(caps.version.c_str()), "4.1 fake");
    EXPECT_EQ(caps.depthRenderbufferFormat, GLenum(GL_DEPTH_COMPONENT));
    EXPECT_TRUE(caps.namedEntries.empty());
    // After detect, namedEntries stays empty and counter stays at zero.
    EXPECT_EQ(caps.counter, 0u);
}

TEST(CapabilityDetection, IndexedExtensionsKeepTheirOrderAndSkipNullAnswers) {
    FakeGL& fake = FakeGL::install();
    fake.extensions = {"GL_B", "GL_A", "GL_C"};
    // With 5 reported against three names, indices 3 and 4 answer null. Detect must drop them and
    // keep the driver's order (B, A, C) rather than sorting.
    fake.integers[GL_NUM_EXTENSIONS] = 5;  // two indices answer null
    GLCapabilities caps;
    caps.detect();
    ASSERT_EQ(caps.extensions.size(), 3u);
    EXPECT_TRUE(caps.extensions[0] == "GL_B" && caps.extensions[1] == "GL_A" && caps.extensions[2] == "GL_C");
}

// splitExtensions is static and needs no context. A double space yields an empty name, a single
// trailing space yields nothing more, a leading space yields an empty first name, and empty text
// yields no names.
TEST(CapabilityDetection, ExtensionTextSplitsAtEverySingleSpace) {
    struct Split {
        const char* text;
        std::vector<std::string> names;
    };
    const Split cases[] = {
        {"GL_A GL_B", {"GL_A", "GL_B"}},
        {"GL_A  GL_B", {"GL_A", "", "GL_B"}},
        {"GL_A GL_B ", {"GL_A", "GL_B"}},
        {" GL_A", {"", "GL_A"}},
        {"", {}},
    };
    for (const Split& s : cases) {
        Vector<String> out;
        GLCapabilities::splitExtensions(s.text, out);
        std::vector<std::string> got;
        // Copied into std::string so gtest can compare and print the whole list.
        for (const String& e : out) got.push_back(e.c_str());
        EXPECT_EQ(got, s.names) << "text \"" << s.text << "\"";
    }
}

TEST(CapabilityDetection, FallsBackToTheExtensionTextWhenNothingIsIndexed) {
    FakeGL& fake = FakeGL::install();
    fake.version = "3.2 (Core Profile)";
    // With indexed queries off, even a 3.2 core context must fall back to splitting the single
    // extension text. Both names arrive, and the anisotropic flag is found in that list.
    fake.indexedExtensions = false;
    fake.extensions = {"GL_X", "GL_EXT_texture_filter_anisotropic"};
    GLCapabilities caps;
    caps.detect();
    EXPECT_EQ(caps.extensions.size(), 2u);
    EXPECT_TRUE(caps.anisotropicFiltering);
}

TEST(CapabilityDetection, NoExtensionsIsLoggedOnce) {
    FakeGL::install();
    // Capture starts before detect because the message is written during detection. The freshly
    // installed fake offers no extensions.
    kvtest::StderrCapture log;
    GLCapabilities caps;
    caps.detect();
    std::string text = log.text();
    EXPECT_NE(text.find("Extensions not available! (No extensions will be used)"), std::string::npos) << text;
    // Searching again from one past the first hit must find nothing, so the line is written
    // exactly once.
    EXPECT_EQ(text.find("Extensions not available", text.find("Extensions not available") + 1), std::string::npos);
    EXPECT_TRUE(caps.extensions.empty());
}

TEST(CapabilityDetection, UnknownFeatureIsLoggedAndFalse) {
    FakeGL::install();
    GLCapabilities caps;
    caps.detect();
    // Capture starts after detect, so only hasFeature's own output is checked.
    kvtest::StderrCapture log;
    EXPECT_FALSE(caps.hasFeature(2));
    EXPECT_NE(log.text().find("Unknown feature 2"), std::string::npos);
}

TEST(GLStateImplConstruction, CoreProfileMakesAndBindsItsOwnVertexArrayAndDeletesIt) {
    FakeGL& fake = FakeGL::install();
    // The fake hands out 7 as its next object name, so the expected calls can name it.
    fake.nextName = 7;
    {
        GLStateImpl context(true);
        EXPECT_EQ(fake.calls, (std::vector<std::string>{kvtest::glCall("glGenVertexArrays", 1),
                                                        kvtest::glCall("glBindVertexArray", 7)}));
        EXPECT_EQ(context.getDefaultVAO(), 7u);
        EXPECT_EQ(context.getCurrentVAO(), 7u);
        // The active-texture record starts at GLenum(-1), which is not a valid texture-unit value.
        EXPECT_EQ(context.getActiveTexture(), GLenum(-1));
        EXPECT_NE(context.getCache(), nullptr);
        // Calls are cleared before the scope ends, so the check below sees only what the
        // destructor does.
        fake.clearCalls();
    }
    // Leaving the scope deletes exactly the one vertex array the constructor made, by its name 7.
    EXPECT_EQ(fake.calls, (std::vector<std::string>{kvtest::glCall("glDeleteVertexArrays", 1, 7)}));
}

TEST(GLStateImplConstruction, WithoutCoreProfileThereIsNoDefaultVertexArray) {
    // Both a 3.1 and a 2.1 context, each offering the Apple vertex-array extension, must still
    // make no default vertex array and no cache when constructed with false.
    for (const char* version : {"3.1 Mesa", "2.1 Mesa"}) {
        FakeGL& fake = FakeGL::install();
        fake.version = version;
        fake.extensions = {"GL_APPLE_vertex_array_object"};
        {
            GLStateImpl context(false);
            EXPECT_EQ(context.getDefaultVAO(), 0u);
            EXPECT_EQ(context.getCurrentVAO(), 0u);
            EXPECT_EQ(context.getCache(), nullptr);
        }
        // front() is only streamed when the expectation fails, and then calls is not empty.
        EXPECT_TRUE(fake.calls.empty()) << version << ": " << fake.calls.front();
    }
}

TEST(GLStateImplConstruction, FolderSettersKeepTheCacheCopyEqual) {
    FakeGL::install();
    GLStateImpl context(true);
    context.setShaderPath("shaders/");
    context.setTexturePath("textures/");
    // With a cache present, each setter must update both the context's copy and the cache's copy
    // of the path.
    EXPECT_TRUE(context.getShaderPath() == "shaders/" && context.getCache()->shaderPath == "shaders/");
    EXPECT_TRUE(context.getTexturePath() == "textures/" && context.getCache()->texturePath == "textures/");
    // Without a cache the setter must still store the path, without touching the null cache.
    GLStateImpl bare(false);
    bare.setShaderPath("x/");
    EXPECT_TRUE(bare.getShaderPath() == "x/");
}

TEST(GLStateImplConstruction, BothCapabilityGettersAnswerTheSameRecord) {
    FakeGL::install();
    GLStateImpl context(true);
    // Equal addresses show that the two getters share one record, so the counter below is visible
    // through either getter.
    EXPECT_EQ(&context.capabilities(), &context.getCapabilities());
    context.advanceCounter();
    context.advanceCounter();
    // Each advanceCounter adds one to the record's counter: two calls give 2.
    EXPECT_EQ(context.capabilities().counter, 2u);
}

}  // namespace
