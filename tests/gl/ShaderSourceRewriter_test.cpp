/*
 * Table-driven checks of rewriteShaderSource, which turns a GLSL 1.20 style shader into source for
 * one dialect and stage, plus two of its helpers, modernizeShaderLine and replaceFirst. Each case
 * pairs a dialect and stage with an input and the exact text expected back. The cases cover the
 * chosen version line, keyword changes such as attribute to in and varying to out or in, the
 * renamed fragment output and its inserted declaration, sampling calls renamed to texture, and the
 * ES2 render-target names. The rewrite works line by line, with a newline after every output line,
 * and only the first match on a line is changed.
 */
#include "gl/ShaderSourceRewriter.h"

#include <gtest/gtest.h>

#include <string>

#include "gl/ShaderStage.h"

namespace {

// Each dialect lists its three fields in braces. core32 and core32glsl150 differ only in the last
// field, which decides between a 330 core and a 150 version line in the cases below.
const ShaderDialect legacy21{false, 2, 120};
// A 3.2 core context whose GLSL goes to 4.10, and one that stops at 1.50.
const ShaderDialect core32{false, 3, 410};
const ShaderDialect core32glsl150{false, 3, 150};
const ShaderDialect core45{false, 4, 450};
const ShaderDialect es2{true, 2, 100};
const ShaderDialect es3{true, 3, 300};

std::string rewrite(const ShaderDialect& d, int stage, const char* source) {
    // out starts as non-empty text, so the empty-source case expecting "" shows the result
    // replaces the output rather than adding to it.
    String out("stale");
    rewriteShaderSource(d, stage, String(source), out);
    return out.c_str();
}

const char* const fragmentSource =
    "varying vec2 v_texCoord;\n"
    "uniform sampler2D u_sampler;\n"
    "void main() {\n"
    "    gl_FragColor = texture2D(u_sampler, v_texCoord);\n"
    "}";

const char* const vertexSource =
    "attribute vec3 a_vertex;\n"
    "varying vec2 v_texCoord;\n"
    "void main() { gl_Position = vec4(a_vertex, 1.0); }";

struct RewriteCase {
    const char* what;
    ShaderDialect dialect;
    int stage;
    const char* source;
    const char* expected;
};

// Notable cases: core45 still gets #version 330 core. A version line marked core is kept, while
// other version lines are replaced. es3 adds the output declaration even when the source already
// has one. gl_FragColor at the start of a line is renamed but adds no declaration. On es2 the
// layout line is commented out and mrt_ names become gl_FragData indices, only the first per line.
const RewriteCase rewriteCases[] = {
    {"legacy vertex: header only", legacy21, VertexStage, vertexSource,
     "#version 120\n"
     "attribute vec3 a_vertex;\n"
     "varying vec2 v_texCoord;\n"
     "void main() { gl_Position = vec4(a_vertex, 1.0); }\n"},
    {"core vertex: attribute in, varying out", core32, VertexStage, vertexSource,
     "#version 330 core\n"
     "in vec3 a_vertex;\n"
     "out vec2 v_texCoord;\n"
     "void main() { gl_Position = vec4(a_vertex, 1.0); }\n"},
    {"core fragment: output declared before main", core32, FragmentStage, fragmentSource,
     "#version 330 core\n"
     "in vec2 v_texCoord;\n"
     "uniform sampler2D u_sampler;\n"
     "layout (location = 0) out vec4 tovi_FragColor;\n"
     "void main() {\n"
     "    tovi_FragColor = texture(u_sampler, v_texCoord);\n"
     "}\n"},
    {"core fragment with its own declaration", core45, FragmentStage,
     "out vec4 tovi_FragColor;\nvoid main() { tovi_FragColor = vec4(1.0); }",
     "#version 330 core\nout vec4 tovi_FragColor;\nvoid main() { tovi_FragColor = vec4(1.0); }\n"},
    {"es3 declares even when the source does", es3, FragmentStage,
     "out vec4 tovi_FragColor;\nvoid main() { tovi_FragColor = vec4(1.0); }",
     "#version 300 es\nout vec4 tovi_FragColor;\nout vec4 tovi_FragColor;\n"
     "void main() { tovi_FragColor = vec4(1.0); }\n"},
    {"the output is declared only for the fragment stage", core32, VertexStage,
     "varying vec4 v;\nvoid main() { gl_FragColor = v; }",
     "#version 330 core\nout vec4 v;\nvoid main() { tovi_FragColor = v; }\n"},
    {"fragment colour at index 0 does not count", core32, FragmentStage, "gl_FragColor;\nvoid main() {}",
     "#version 330 core\ntovi_FragColor;\nvoid main() {}\n"},
    {"core version line kept", legacy21, VertexStage, "#version 400 core\nvoid main() {}",
     "#version 400 core\nvoid main() {}\n"},
    {"other version line dropped", core45, VertexStage, "#version 110\nvoid main() {}",
     "#version 330 core\nvoid main() {}\n"},
    {"advanced marker on a legacy context", legacy21, VertexStage, "#version 999 tovi_advanced_shader\nx",
     "#version 330 core\nx\n"},
    {"advanced marker on es2", es2, VertexStage, "#version tovi_advanced_shader\nx", "#version 100\nx\n"},
    {"advanced marker on es3", es3, VertexStage, "#version tovi_advanced_shader\nx", "#version 300 es\nx\n"},
    {"es version line kept", es2, VertexStage, "#version 300 es\nx", "#version 300 es\nx\n"},
    {"es2 fragment: render targets and layout", es2, FragmentStage,
     "layout (location = 0) out vec4 c;\nvoid main() { mrt_color = a; mrt_normal = b; mrt_color = c; }",
     "#version 100\n// layout (location = 0) out vec4 c;\n"
     "void main() { gl_FragData[CHAN_COLOR] = a; gl_FragData[CHAN_NORMAL] = b; mrt_color = c; }\n"},
    {"es2 vertex: unchanged", es2, VertexStage, "attribute vec3 mrt_color;",
     "#version 100\nattribute vec3 mrt_color;\n"},
    {"es3 vertex: modernized", es3, VertexStage, "attribute vec3 a;\nvarying vec3 b;",
     "#version 300 es\nin vec3 a;\nout vec3 b;\n"},
    {"only the first use per line", core32, FragmentStage, "x = texture2D(a, b) + texture2D(c, d);",
     "#version 330 core\nx = texture(a, b) + texture2D(c, d);\n"},
    {"cube shadow sampling stays valid", core32, FragmentStage, "float s = textureCubeShadow(u_shadow, p);",
     "#version 330 core\nfloat s = texture(u_shadow, p);\n"},
    {"cube before cube shadow", core32, FragmentStage, "x = textureCube(a, b) * textureCubeShadow(c, d);",
     "#version 330 core\nx = texture(a, b) * texture(c, d);\n"},
    {"trailing newline gives an empty last line", legacy21, VertexStage, "x\n", "#version 120\nx\n\n"},
    {"empty source", core45, FragmentStage, "", ""},
    {"GLSL 1.50 context: its own version, no location qualifier", core32glsl150, FragmentStage, fragmentSource,
     "#version 150\n"
     "in vec2 v_texCoord;\n"
     "uniform sampler2D u_sampler;\n"
     "out vec4 tovi_FragColor;\n"
     "void main() {\n"
     "    tovi_FragColor = texture(u_sampler, v_texCoord);\n"
     "}\n"},
    {"GLSL 1.50 context keeps a core version line", core32glsl150, VertexStage, "#version 400 core\nx",
     "#version 400 core\nx\n"},
};

TEST(ShaderSourceRewriter, RewritesForEachDialect) {
    for (const RewriteCase& c : rewriteCases) {
        // Each case's label is printed with any mismatch, to show which case failed.
        EXPECT_EQ(rewrite(c.dialect, c.stage, c.source), c.expected) << c.what;
    }
}

TEST(ShaderSourceRewriter, VaryingBecomesInAfterTheVertexStage) {
    // Every stage after the vertex stage reads varyings, so varying becomes in for all four of
    // them.
    for (int stage : {TessControlStage, TessEvaluationStage, GeometryStage, FragmentStage}) {
        String out;
        modernizeShaderLine(out, String("varying vec3 v;"), stage);
        EXPECT_STREQ(out.c_str(), "in vec3 v;") << stage;
    }
}

TEST(ShaderSourceRewriter, ReplaceFirstLeavesTextWithoutMatch) {
    String text("abcabc");
    // The source and the destination may be the same string, and only the first bc is replaced.
    replaceFirst(String("bc"), String("X"), text, text);
    EXPECT_STREQ(text.c_str(), "aXabc");
    String untouched("kept");
    // With no match the destination is left untouched, not set to a copy of the source.
    replaceFirst(String("zz"), String("X"), String("abc"), untouched);
    EXPECT_STREQ(untouched.c_str(), "kept");
}

}  // namespace
