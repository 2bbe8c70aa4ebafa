#pragma once
// What the host's GL offers, as the context derived it at construction: the
// version texts and numbers, the extension list and the feature flags that
// the renderers and the texture loader consult.
#include <cstdint>

#include "String"
#include "Vector"
#include "gl/GLDefs.h"
#include "gl/GLFunctions.h"

class GLCapabilities {
public:
    // A named integer switch; nothing in the GL layer adds any.
    struct NamedEntry {
        String name;
        int first = 0;
        int second = 0;
        bool flag = false;
    };

    // The features the benchmark reports through hasFeature.
    enum Feature { FeatureInstancing = 0, FeatureTessellation = 1 };

    String renderer;
    String vendor;
    String version;
    String shadingLanguageVersion;
    Vector<String> extensions;
    bool pvrtc = false;
    bool dxt1 = false;
    bool etc1 = false;
    bool atc = false;
    bool vertexArrayObjects = false;
    bool anisotropicFiltering = false;
    bool desktopGL = true;
    bool openGLES = false;
    GLenum depthRenderbufferFormat = GL_DEPTH_COMPONENT;
    int majorVersion = 0;
    int minorVersion = 0;
    int glslVersion = 0;
    bool coreProfile = false;
    bool instancing = false;
    bool tessellation = false;
    int maxColorAttachments = 0;
    bool multipleRenderTargets = false;
    Vector<NamedEntry> namedEntries;
    uint64_t counter = 0;

    // Driver-specific choices, each made once by detect() and named after
    // what it works around, so that call sites follow the choice instead of
    // testing versions.
    //
    // Legacy vertex-array entry points: 2.x contexts offer vertex-array
    // objects only through APPLE_vertex_array_object (glGenVertexArraysAPPLE
    // ...), 3.0 and later through the core entry points. The entries name
    // members of the GL table, so replaced entries are still the ones called.
    // Shown by StateTest.PreparedVertexArrayIsDeletedWithItsOwner (tests/gl).
    struct VertexArrayEntries {
        PFNGLGENVERTEXARRAYSPROC GLFunctions::*gen = &GLFunctions::GenVertexArrays;
        PFNGLBINDVERTEXARRAYPROC GLFunctions::*bind = &GLFunctions::BindVertexArray;
        PFNGLDELETEVERTEXARRAYSPROC GLFunctions::*remove = &GLFunctions::DeleteVertexArrays;
    };
    bool legacyVertexArrayEntries = false;
    VertexArrayEntries vertexArrays;
    // Alpha as red with a swizzle: core profiles have no GL_ALPHA textures,
    // so alpha-only images and text are GL_R8 (format GL_RED) textures whose
    // swizzle reads red as alpha. Shown by
    // TextureFake.AlphaImagesOnCoreAndLegacyContexts (tests/gl).
    bool alphaAsRedSwizzle = false;

    void genVertexArrays(GLsizei n, GLuint* names) const { (gl.*vertexArrays.gen)(n, names); }
    void bindVertexArray(GLuint name) const { (gl.*vertexArrays.bind)(name); }
    void deleteVertexArrays(GLsizei n, const GLuint* names) const { (gl.*vertexArrays.remove)(n, names); }

    // Queries the current context through the GL entry table and derives
    // every field above from the answers.
    void detect();

    // Feature 0: instancing; feature 1: tessellation. Any other number is
    // logged and answers false.
    bool hasFeature(int feature) const;

    // Whole-name membership test of the extension list.
    bool hasExtension(const char* name) const;

    // Version text parsing: fills major and minor from a GL_VERSION text and
    // answers the GLSL version (major * 100 + minor) of a
    // GL_SHADING_LANGUAGE_VERSION text; 0 where the text does not parse.
    static void parseVersion(const String& text, bool openGLES, int& major, int& minor);
    static int parseGlslVersion(const String& text, bool openGLES);

    // Appends the names of a space-separated extension text: two spaces in
    // a row give an empty name, a trailing space adds nothing.
    static void splitExtensions(const char* text, Vector<String>& out);
};
