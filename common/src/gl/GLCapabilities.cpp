/*
 * Fills a GLCapabilities record from the current context through the gl entry table. detect reads
 * the four identification texts, parses the version numbers with regular expressions and gathers
 * the extension names. It then derives the feature flags and the choice of vertex-array entries
 * from the versions and extensions. The static parsers and splitExtensions work on plain text, so
 * they need no context; hasExtension is a linear whole-name search used during detection and after
 * it.
 */
#include "gl/GLCapabilities.h"

#include <climits>
#include <cstdlib>

// GCC 12 warns about its own std::function inside <regex> at -O1 and above
// (a known false positive); the warning is silenced for this file only.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <regex>

#include "core/Log.h"
#include "gl/GLFunctions.h"

namespace {

String glText(GLenum name) {
    const GLubyte* text = gl.GetString(name);
    return String(reinterpret_cast<const char*>(text));
}

// A decimal group of a version match; driver texts are trusted to be short,
// but an absurd number is clamped rather than overflowing.
int decimal(const std::string& digits) {
    // Clamping at INT_MAX / 200 keeps a * 100 + b in parseGlslVersion within int range.
    long v = std::strtol(digits.c_str(), nullptr, 10);
    return v > INT_MAX / 200 ? INT_MAX / 200 : int(v);
}

bool matchTwoNumbers(const String& text, const char* pattern, int& first, int& second) {
    std::regex expression(pattern, std::regex::ECMAScript);
    std::cmatch m;
    // regex_match must match the whole text, hence the trailing .* in every pattern; on failure
    // the outputs are left untouched.
    if (!std::regex_match(text.c_str(), text.c_str() + text.length(), m, expression)) return false;
    first = decimal(m[1].str());
    second = decimal(m[2].str());
    return true;
}

}  // namespace

void GLCapabilities::parseVersion(const String& text, bool openGLES, int& major, int& minor) {
    int a = 0, b = 0;
    // An ES text must begin with "OpenGL ES " and a desktop text with the digits: "4.6.0 NVIDIA"
    // gives 4 and 6. When nothing matches, major and minor keep their earlier values.
    if (matchTwoNumbers(text, openGLES ? "OpenGL ES (\\d+)\\.(\\d+).*" : "(\\d+)\\.(\\d+).*", a, b)) {
        major = a;
        minor = b;
    }
}

int GLCapabilities::parseGlslVersion(const String& text, bool openGLES) {
    int a = 0, b = 0;
    // The non-capturing group allows " ES" any number of times: "OpenGL ES GLSL ES 3.20" gives
    // 320, and a desktop "4.60" gives 460.
    if (!matchTwoNumbers(text, openGLES ? "OpenGL ES GLSL(?:\\sES)* (\\d+)\\.(\\d+).*" : "(\\d+)\\.(\\d+).*", a, b))
        return 0;
    return a * 100 + b;
}

void GLCapabilities::splitExtensions(const char* text, Vector<String>& out) {
    if (!text) return;
    const char* p = text;
    // Each space ends one name: "a  b" gives "a", "" and "b", while "a " gives only "a" because
    // the loop stops at the terminating zero.
    while (*p) {
        const char* space = std::strchr(p, ' ');
        size_t n = space ? size_t(space - p) : std::strlen(p);
        out.push_back(String(p, 0, n));
        if (!space) break;
        p = space + 1;
    }
}

bool GLCapabilities::hasExtension(const char* name) const {
    String wanted(name);
    for (const String& e : extensions)
        if (e == wanted) return true;
    return false;
}

void GLCapabilities::detect() {
    vendor = glText(GL_VENDOR);
    renderer = glText(GL_RENDERER);
    version = glText(GL_VERSION);
    shadingLanguageVersion = glText(GL_SHADING_LANGUAGE_VERSION);

    // Only the first nine characters decide ES; a shorter text counts as desktop.
    openGLES = version.length() >= 9 && std::strncmp(version.c_str(), "OpenGL ES", 9) == 0;
    parseVersion(version, openGLES, majorVersion, minorVersion);
    glslVersion = parseGlslVersion(shadingLanguageVersion, openGLES);

    // Contexts of 3.0 and later list extensions one index at a time. If that yields nothing, or on
    // older contexts, the single space-separated GL_EXTENSIONS text is split instead.
    if (majorVersion >= 3) {
        GLint count = 0;
        gl.GetIntegerv(GL_NUM_EXTENSIONS, &count);
        for (GLint i = 0; i < count; ++i) {
            const GLubyte* name = gl.GetStringi(GL_EXTENSIONS, GLuint(i));
            if (name) extensions.push_back(String(reinterpret_cast<const char*>(name)));
        }
    }
    if (extensions.empty()) splitExtensions(reinterpret_cast<const char*>(gl.GetString(GL_EXTENSIONS)), extensions);
    if (extensions.empty()) logError("Extensions not available! (No extensions will be used)");

    desktopGL = !openGLES;
    // Desktop 3.2 and later counts as a core profile with vertex-array objects; desktop 3.0 and
    // 3.1 and ES 3 get only vertex-array objects.
    if (!openGLES && (majorVersion > 3 || (majorVersion == 3 && minorVersion >= 2))) {
        coreProfile = true;
        vertexArrayObjects = true;
    } else if (majorVersion >= 3) {
        vertexArrayObjects = true;
    }
    instancing = majorVersion > 2;
    // Desktop needs version 4; ES needs either the extension or version 3.2 or later.
    if (desktopGL) {
        tessellation = majorVersion > 3;
    } else if (hasExtension("GL_EXT_tessellation_shader")) {
        tessellation = true;
    } else {
        tessellation = (majorVersion == 3 && minorVersion >= 2) || majorVersion > 3;
    }

    GLint attachments = 0;
    gl.GetIntegerv(GL_MAX_COLOR_ATTACHMENTS, &attachments);
    maxColorAttachments = attachments;
    // Fewer than 4 attachments rules out multiple render targets. Otherwise GLSL 2.00 or later
    // suffices, else the NV extension decides.
    if (maxColorAttachments < 4)
        multipleRenderTargets = false;
    else if (glslVersion >= 200)
        multipleRenderTargets = true;
    else
        multipleRenderTargets = hasExtension("GL_NV_draw_buffers");

    // These flags are only ever set, so a vertexArrayObjects already set from the version stays
    // true.
    for (const String& e : extensions) {
        if (e == "GL_IMG_texture_compression_pvrtc")
            pvrtc = true;
        else if (e == "GL_EXT_texture_compression_dxt1")
            dxt1 = true;
        else if (e == "GL_OES_compressed_ETC1_RGB8_texture")
            etc1 = true;
        else if (e == "GL_AMD_compressed_ATC_texture")
            atc = true;
        else if (e == "GL_OES_vertex_array_object" || e == "GL_APPLE_vertex_array_object")
            vertexArrayObjects = true;
        else if (e == "GL_EXT_texture_filter_anisotropic")
            anisotropicFiltering = true;
    }

    legacyVertexArrayEntries = majorVersion <= 2;
    // Resetting first makes contexts of 3.0 and later use the core entries, even if an earlier
    // detect chose the APPLE ones.
    vertexArrays = VertexArrayEntries();
    if (legacyVertexArrayEntries) {
        vertexArrays.gen = &GLFunctions::GenVertexArraysAPPLE;
        vertexArrays.bind = &GLFunctions::BindVertexArrayAPPLE;
        vertexArrays.remove = &GLFunctions::DeleteVertexArraysAPPLE;
    }
    alphaAsRedSwizzle = coreProfile;
}

bool GLCapabilities::hasFeature(int feature) const {
    switch (feature) {
        case FeatureInstancing:
            return instancing;
        case FeatureTessellation:
            return tessellation;
        default:
            logError("Unknown feature %d", feature);
            return false;
    }
}
