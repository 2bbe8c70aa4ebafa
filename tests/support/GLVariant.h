#pragma once
// What Mesa's llvmpipe offers under each GL variant the real-context test
// programs run in (see kv_test_dir in cmake/Koruvant.cmake).
#include <cstdlib>
#include <cstring>
#include <string>

namespace kvtest {

// The Mesa overrides of a variant, set in the process before EGL starts
// (Mesa reads them when it makes the display and its contexts).
inline void applyGLVariantEnvironment(const std::string& variant) {
    struct Override {
        const char* variant;
        const char* name;
        const char* value;
    };
    static const Override overrides[] = {
        {"core32", "MESA_GL_VERSION_OVERRIDE", "3.2"},
        {"core32", "MESA_GLSL_VERSION_OVERRIDE", "150"},
        {"legacy21", "MESA_GL_VERSION_OVERRIDE", "2.1"},
        {"legacy21", "MESA_GLSL_VERSION_OVERRIDE", "120"},
        {"notess", "MESA_EXTENSION_OVERRIDE", "-GL_ARB_tessellation_shader -GL_EXT_texture_filter_anisotropic"},
    };
    for (const Override& o : overrides)
        if (variant == o.variant) setenv(o.name, o.value, 1);
    // Most drivers hand a deleted buffer's or texture's name out again at
    // once; Mesa does so only when asked. Every variant asks, so that the
    // tests meet reused names as the program does on those drivers.
    setenv("force_gl_names_reuse", "true", 0);
}

struct GLVariantExpectation {
    const char* name;
    int major, minor, glsl;
    bool coreProfile, vertexArrayObjects, instancing, tessellation, multipleRenderTargets, anisotropicFiltering;
};

// Null for a variant without a table entry (a test program run by hand).
inline const GLVariantExpectation* expectedCapabilities(const std::string& variant) {
    static const GLVariantExpectation table[] = {
        {"core45", 4, 5, 450, true, true, true, true, true, true},
        {"core32", 3, 2, 150, true, true, true, false, false, true},
        {"legacy21", 2, 1, 120, false, false, false, false, false, true},
        // Without tessellation shaders Mesa offers 3.3 at most.
        {"notess", 3, 3, 330, true, true, true, false, true, false},
    };
    for (const GLVariantExpectation& e : table)
        if (variant == e.name) return &e;
    return nullptr;
}

}  // namespace kvtest
