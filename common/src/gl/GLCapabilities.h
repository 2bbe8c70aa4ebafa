#pragma once
// What the host's GL offers, as the context derived it at construction: the
// version texts and numbers, the extension list and the feature flags that
// the renderers and the texture loader consult.
#include <cstdint>

#include "String"
#include "Vector"
#include "gl/GLDefs.h"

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
