// FxBuffer without a real context: the target size, the generated blur
// text, and the log lines and bindings of a target GL does not accept
// (recorded on the fake GL, which can answer any framebuffer status).
#include "graphics/FxBuffer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FakeGL.h"
#include "TestSupport.h"
#include "gl/GLFunctions.h"
#include "gl/GLStateImpl.h"
#include "gl/Texture.h"

using kvtest::FakeGL;
using kvtest::glCall;

namespace {

// The cases cover powerOfTwoBelow: exact powers return themselves, other values round down (1000
// gives 512, 129 gives 128, 3 gives 2), and 0 gives 0 rather than 1. The last row checks that 1 <<
// 20 still fits the int result.
TEST(FxBuffer, SizeIsTheLargestPowerOfTwoNotAboveTheRequest) {
    struct Case {
        unsigned requested;
        int size;
    } cases[] = {{1024, 1024}, {1000, 512}, {128, 128}, {129, 128}, {3, 2}, {1, 1}, {0, 0}, {1u << 20, 1 << 20}};
    // Streaming the request into the message identifies which row failed.
    for (const Case& c : cases) EXPECT_EQ(FxBuffer::powerOfTwoBelow(c.requested), c.size) << c.requested;
}

// The weight lines of one fragment source, in order.
std::vector<std::string> tapLines(const String& source) {
    std::vector<std::string> out;
    std::string text(source.c_str());
    size_t at = 0;
    // Only the indented accumulation lines contain this text. The header's unindented "vec4 sum =
    // vec4(0.0);" never matches, so the result holds just the taps, in source order.
    while ((at = text.find("    sum += ", at)) != std::string::npos) {
        size_t end = text.find('\n', at);
        // The + 4 drops the indent, so the expected strings start at "sum". If a line had no
        // newline, end would be npos: substr would take the rest and the next find from npos would
        // end the loop.
        out.push_back(text.substr(at + 4, end - at - 4));
        at = end;
    }
    return out;
}

TEST(FxBuffer, KernelOneHasZeroWeightOuterTapsAndAWeightedCentre) {
    // Every expected weight in these tests fits scale × 2 × (kernel − distance) / (2 × kernel +
    // 1). With kernel 1 and scale 0.25, the outer taps are 0.25 × 0 / 3 = 0 and the centre is 0.25
    // × 2 / 3 = 0.166667.
    BlurSources s = FxBuffer::blurSources(1, 0.25f);
    EXPECT_EQ(tapLines(s.horizontal),
              (std::vector<std::string>{
                  "sum += texture2D(u_sampler, vec2(v_texCoord.x - 1.0*u_blurSize, v_texCoord.y)) * 0.000000;",
                  "sum += texture2D(u_sampler, vec2(v_texCoord.x + 1.0*u_blurSize, v_texCoord.y)) * 0.000000;",
                  "sum += texture2D(u_sampler, vec2(v_texCoord.x, v_texCoord.y)) * 0.166667;"}));
    EXPECT_EQ(tapLines(s.vertical),
              (std::vector<std::string>{
                  "sum += texture2D(u_sampler, vec2(v_texCoord.x, v_texCoord.y - 1.0*u_blurSize)) * 0.000000;",
                  "sum += texture2D(u_sampler, vec2(v_texCoord.x, v_texCoord.y + 1.0*u_blurSize)) * 0.000000;",
                  "sum += texture2D(u_sampler, vec2(v_texCoord.x, v_texCoord.y)) * 0.166667;"}));
    // Comparing the whole text also pins the GL_ES precision guard, the uniform and varying names,
    // and the order of the taps: each pair is minus then plus, the centre comes last, and weights
    // have six decimals.
    EXPECT_EQ(std::string(s.horizontal.c_str()),
              "#ifdef GL_ES\nprecision mediump float;\n#endif\nuniform sampler2D u_sampler;\n"
              "uniform float u_blurSize;\nvarying vec2 v_texCoord;\nvoid main(void)\n{\nvec4 sum = vec4(0.0);\n"
              "    sum += texture2D(u_sampler, vec2(v_texCoord.x - 1.0*u_blurSize, v_texCoord.y)) * 0.000000;\n"
              "    sum += texture2D(u_sampler, vec2(v_texCoord.x + 1.0*u_blurSize, v_texCoord.y)) * 0.000000;\n"
              "    sum += texture2D(u_sampler, vec2(v_texCoord.x, v_texCoord.y)) * 0.166667;\n"
              "gl_FragColor = sum;\n}\n");
}

TEST(FxBuffer, KernelZeroHasOnlyACentreTapOfWeightZero) {
    // With kernel 0 there is one tap at distance 0, and its weight is 2 × 0 / 1 = 0, so this
    // kernel sums to black.
    BlurSources s = FxBuffer::blurSources(0, 1.0f);
    EXPECT_EQ(tapLines(s.vertical),
              (std::vector<std::string>{"sum += texture2D(u_sampler, vec2(v_texCoord.x, v_texCoord.y)) * 0.000000;"}));
}

TEST(FxBuffer, KernelEightIsALinearRampTowardsTheCentre) {
    BlurSources s = FxBuffer::blurSources(8, 1.0f);
    std::vector<std::string> lines = tapLines(s.horizontal);
    // 2 × 8 + 1 = 17 taps.
    ASSERT_EQ(lines.size(), 17u);
    const char* weights[] = {"0.000000", "0.117647", "0.235294", "0.352941",
                             "0.470588", "0.588235", "0.705882", "0.823529"};
    for (int i = 0; i < 8; ++i) {
        std::string distance = std::to_string(8 - i) + ".0*u_blurSize";
        for (int side = 0; side < 2; ++side) {
            const std::string& line = lines[size_t(2 * i + side)];
            EXPECT_NE(line.find((side == 0 ? "x - " : "x + ") + distance), std::string::npos) << line;
            EXPECT_NE(line.find(std::string("* ") + weights[i] + ";"), std::string::npos) << line;
        }
    }
    // Centre weight 2 × 8 / 17 = 0.941176.
    EXPECT_NE(lines[16].find("v_texCoord.y)) * 0.941176;"), std::string::npos) << lines[16];
}

// A kernel beyond the widest one is generated as the widest (2 x 256 + 1
// taps), never as a shader of millions of taps or an overflowing count.
TEST(FxBuffer, KernelsAboveTheLimitAreGeneratedAtTheLimit) {
    // The first kernel is just over the limit. For 1500000000, 2 × kernel + 1 no longer fits in an
    // int.
    for (int kernel : {FxBuffer::kMaxKernel + 1, 200000, 1500000000}) {
        SCOPED_TRACE(kernel);
        EXPECT_EQ(tapLines(FxBuffer::blurSources(kernel, 1.0f).horizontal).size(),
                  size_t(2 * FxBuffer::kMaxKernel + 1));
    }
}

// A global, because a plain function pointer cannot capture the case's status.
GLenum scriptedStatus = GL_FRAMEBUFFER_COMPLETE;
// Ignores its target argument and answers whatever the current case scripted.
GLenum APIENTRY checkStatus(GLenum) { return scriptedStatus; }

// Every status GL may answer: complete logs nothing; anything else logs its
// name, the target is marked incomplete, and the bindings found before are
// bound again.
TEST(FxBuffer, TargetStatusIsLoggedAndTheBindingsAreRestored) {
    struct Case {
        GLenum status;
        const char* line;
    } cases[] = {
        {GL_FRAMEBUFFER_COMPLETE, nullptr},
        {0x8CD6, "GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT"},
        {0x8CD7, "GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT"},
        {0x8CD9, "GL_FRAMEBUFFER_INCOMPLETE_DIMENSIONS"},
        {0x8CDB, "GL_FRAMEBUFFER_INCOMPLETE_DRAW_BUFFER"},
        {0x8CDC, "GL_FRAMEBUFFER_INCOMPLETE_READ_BUFFER"},
        {0x8CDD, "GL_FRAMEBUFFER_UNSUPPORTED"},
        {0x1234, "FxBuffer: Unknown FBO Error: 0x1234"},
    };
    for (const Case& c : cases) {
        // Each case gets a fresh fake and call log. The status hook is set only after install, so
        // it applies to this case's fake.
        FakeGL& fake = FakeGL::install();
        gl.CheckFramebufferStatus = &checkStatus;
        scriptedStatus = c.status;
        // The bindings that were current before initTarget; the asserts below expect them bound
        // again afterwards.
        fake.integers[GL_FRAMEBUFFER_BINDING] = 7;
        fake.integers[GL_RENDERBUFFER_BINDING] = 9;
        GLStateImpl context(true);
        FxTarget target;
        std::string log;
        {
            // The capture is scoped so the log holds only what initTarget printed.
            kvtest::StderrCapture capture;
            FxBuffer::initTarget(target, &context, 32, false);
            log = capture.text();
        }
        if (c.line) {
            // Each status name is printed after the logger's "] " prefix and ends the line. An
            // unrecognised status is printed in hex.
            EXPECT_NE(log.find(std::string("] ") + c.line + "\n"), std::string::npos) << log;
        } else {
            EXPECT_EQ(log, "");
        }
        // Size and texture are set even when the status marks the target incomplete.
        EXPECT_EQ(target.complete, c.line == nullptr);
        EXPECT_EQ(target.size, 32);
        ASSERT_TRUE(target.texture);
        std::vector<std::string> binds = fake.callsStartingWith("glBindFramebuffer");
        ASSERT_FALSE(binds.empty());
        // The last framebuffer bind must be the restore to 7, so any bind of the target's own
        // framebuffer comes earlier.
        EXPECT_EQ(binds.back(), glCall("glBindFramebuffer", GL_FRAMEBUFFER, 7u));
        EXPECT_EQ(fake.callsStartingWith("glBindRenderbuffer").back(),
                  glCall("glBindRenderbuffer", GL_RENDERBUFFER, 9u));
        // The colour format without alpha: 16-bit RGB.
        EXPECT_EQ(fake.callsStartingWith("glTexImage2D").back(),
                  glCall("glTexImage2D", GL_TEXTURE_2D, 0, GL_RGB, 32, 32, 0, GL_RGB, GL_UNSIGNED_SHORT_5_6_5,
                         static_cast<const void*>(nullptr)));
        // The framebuffer and depth renderbuffer that initTarget generated are deleted through gl
        // before the next case installs a new fake.
        gl.DeleteFramebuffers(1, &target.framebuffer);
        gl.DeleteRenderbuffers(1, &target.depthRenderbuffer);
    }
}

}  // namespace
