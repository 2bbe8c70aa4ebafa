/*
 * Rewrites one stage's source line by line: rewriteShaderSource splits it at newlines, notes
 * whether it writes a fragment colour, and picks the desktop or ES pass from the dialect. Each
 * pass drops the #version lines it does not keep, writes one header before the first other line,
 * inserts the fragment output declaration before the line opening main where needed, and
 * modernizes or maps the remaining lines. Every output line ends with a newline.
 */
#include "gl/ShaderSourceRewriter.h"

#include "Vector"
#include "gl/GLContext.h"
#include "gl/ShaderStage.h"

namespace {

// String::find gives a negative position when text is absent.
bool contains(const String& line, const char* text) { return line.find(text) >= 0; }

// The source writes a fragment colour: the marker occurs past its first byte.
bool usesFragmentColor(const String& source) {
    long at = source.find("tovi_FragColor");
    if (at > 0) return true;
    return source.find("gl_FragColor") > 0;
}

// A GL 3 context whose GLSL stops below 3.30 (a 3.2 context with GLSL 1.50):
// it is given its own version, from 1.30 on, instead of "#version 330 core".
// Mesa refuses "#version 330 core" on its 3.2 context: the program tests'
// "core32" variant (ShaderProgramOnContext.EveryFixtureCompilesAndLinks)
// compiles every fixture through this header, and the rewriter's table
// ("GLSL 1.50 context: its own version, no location qualifier") fixes its
// text.
bool coreBelow330(const ShaderDialect& d) { return d.majorVersion >= 3 && d.glslVersion >= 130 && d.glslVersion < 330; }

void appendLine(String& out, const String& line) {
    out += line;
    out += '\n';
}

void rewriteDesktop(const ShaderDialect& dialect, int stage, const Vector<String>& lines, bool fragmentColor,
                    String& out) {
    // headerWritten puts the header out once, before the first line that is not a #version line.
    bool headerWritten = false;
    bool declarationSeen = false;
    String modern;
    for (const String& line : lines) {
        // Tested before the main check below, so a declaration on an earlier line, or on the main
        // line itself, suppresses the inserted one.
        if (contains(line, "tovi_FragColor")) declarationSeen = true;
        if (line.startsWith("#version")) {
            if (line.endsWith("core")) {
                appendLine(out, line);
                headerWritten = true;
            } else if (line.length() >= 20 && line.endsWith("tovi_advanced_shader")) {
                out += "#version 330 core\n";
                headerWritten = true;
            }
            // Any other #version line is dropped; the default header below takes its place.
            continue;
        }
        if (!headerWritten) {
            // E.g. GL 2.1 gets "#version 120", a 3.2 context with GLSL 150 gets "#version 150", GL
            // 4.6 gets "#version 330 core".
            if (dialect.majorVersion < 3)
                out += "#version 120\n";
            else if (coreBelow330(dialect))
                out += String::format("#version %d\n", dialect.glslVersion);
            else
                out += "#version 330 core\n";
            headerWritten = true;
        }
        if (!declarationSeen && fragmentColor && stage == FragmentStage && dialect.majorVersion > 2 &&
            contains(line, "void main(")) {
            // GLSL below 3.30 has no location qualifier; the program binds
            // the output to colour 0 before linking instead.
            out += coreBelow330(dialect) ? "out vec4 tovi_FragColor;\n"
                                         : "layout (location = 0) out vec4 tovi_FragColor;\n";
        }
        // Legacy contexts keep the GLSL 1.20 text as written.
        if (dialect.majorVersion < 3) {
            appendLine(out, line);
        } else {
            modernizeShaderLine(modern, line, stage);
            appendLine(out, modern);
        }
    }
}

void rewriteES(const ShaderDialect& dialect, int stage, const Vector<String>& lines, bool fragmentColor, String& out) {
    static const char* const targets[4][2] = {
        {"mrt_material", "gl_FragData[CHAN_MATERIAL]"},
        {"mrt_color", "gl_FragData[CHAN_COLOR]"},
        {"mrt_position", "gl_FragData[CHAN_POSITION]"},
        {"mrt_normal", "gl_FragData[CHAN_NORMAL]"},
    };
    bool headerWritten = false;
    String modern;
    for (const String& line : lines) {
        if (line.startsWith("#version")) {
            if (line.length() >= 2 && line.endsWith("es")) {
                appendLine(out, line);
                headerWritten = true;
            } else if (line.length() >= 20 && line.endsWith("tovi_advanced_shader")) {
                // GLSL 100 gets "#version 100"; e.g. GLSL 300 gets "#version 300 es".
                if (dialect.glslVersion == 100)
                    out += String::format("#version %d\n", 100);
                else
                    out += String::format("#version %d es\n", dialect.glslVersion);
                headerWritten = true;
            }
            continue;
        }
        if (!headerWritten) {
            out += dialect.majorVersion < 3 ? "#version 100\n" : "#version 300 es\n";
            headerWritten = true;
        }
        // ES 3 declares the output whenever the source writes a colour; no earlier declaration is
        // looked for.
        if (fragmentColor && stage == FragmentStage && dialect.majorVersion > 2 && contains(line, "void main(")) {
            out += "out vec4 tovi_FragColor;\n";
        }
        if (dialect.majorVersion >= 3) {
            modernizeShaderLine(modern, line, stage);
            appendLine(out, modern);
        } else if (dialect.glslVersion == 100 && stage == FragmentStage) {
            if (line.startsWith("layout")) {
                out += "// ";
                appendLine(out, line);
            } else {
                String mapped(line);
                for (const auto& t : targets) replaceFirst(t[0], t[1], mapped, mapped);
                appendLine(out, mapped);
            }
        } else {
            appendLine(out, line);
        }
    }
}

}  // namespace

void replaceFirst(const String& from, const String& to, const String& in, String& out) {
    long at = in.find(from.c_str());
    // Not found leaves out untouched, which lets callers chain replacements on one string.
    if (at < 0) return;
    // Built apart from in, so in and out may be the same string.
    String result = in.substring(0, size_t(at));
    result += to;
    result += in.substring(size_t(at) + from.length(), in.length());
    out = result;
}

void modernizeShaderLine(String& out, const String& line, int stage) {
    // The longer cube keyword goes first: replacing "textureCube" inside
    // "textureCubeShadow" would leave the invalid "textureShadow".
    static const char* const common[5][2] = {
        {"texture2D", "texture"}, {"textureCubeShadow", "texture"},   {"textureCube", "texture"},
        {"attribute", "in"},      {"gl_FragColor", "tovi_FragColor"},
    };
    out = line;
    // Each keyword is replaced at its first occurrence only: "texture2D(a) * texture2D(b)" becomes
    // "texture(a) * texture2D(b)".
    for (const auto& r : common) replaceFirst(r[0], r[1], out, out);
    // varying is an output of the vertex stage and an input of every other stage.
    replaceFirst("varying", stage == VertexStage ? "out" : "in", out, out);
}

void rewriteShaderSource(const ShaderDialect& dialect, int stage, const String& source, String& out) {
    out = String();
    Vector<String> lines;
    source.split('\n', lines);
    // Decided on the whole source, before any line is rewritten.
    bool fragmentColor = usesFragmentColor(source);
    if (dialect.openGLES)
        rewriteES(dialect, stage, lines, fragmentColor, out);
    else
        rewriteDesktop(dialect, stage, lines, fragmentColor, out);
}

void rewriteShaderSource(GLContext* context, int stage, const String& source, String& out) {
    // With no context the dialect keeps its zero defaults, which the desktop pass handles as
    // legacy: "#version 120" and unchanged lines.
    ShaderDialect dialect;
    if (context) {
        const GLCapabilities& caps = context->getCapabilities();
        dialect.openGLES = caps.openGLES;
        dialect.majorVersion = caps.majorVersion;
        dialect.glslVersion = caps.glslVersion;
    }
    rewriteShaderSource(dialect, stage, source, out);
}
