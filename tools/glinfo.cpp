// glinfo: makes a GL context and prints what the engine's GL context derives
// from it: versions, vendor, renderer, the extension count and every
// feature flag. The first thing to run when a result looks wrong.
#include <cstdio>
#include <cstring>

#include "ToolOptions.h"
#include "gl/GLFunctions.h"
#include "gl/GLStateImpl.h"
#include "platform/linux/HeadlessSurface.h"

namespace {

const char* yesNo(bool b) { return b ? "yes" : "no"; }

// readToolOptions chooses the stream: stderr with status 2 after a bad switch, stdout with status
// 0 for --help.
void usage(FILE* out) {
    std::fprintf(out,
                 "usage: glinfo [--legacy] [--extensions] [--help]\n"
                 "Makes a headless GL context (Mesa surfaceless EGL) and prints the GL and\n"
                 "GLSL versions, vendor, renderer, the extension count and every feature\n"
                 "flag as the engine's GL context derives them.\n"
                 "  --legacy      ask for a compatibility context instead of a 3.2 core profile\n"
                 "  --extensions  also list every extension name, one a line\n"
                 "Mesa's MESA_GL_VERSION_OVERRIDE, MESA_GLSL_VERSION_OVERRIDE and\n"
                 "MESA_EXTENSION_OVERRIDE change what the context offers.\n");
}

// What one run of the tool shows, from its switches.
struct GlinfoOptions {
    bool legacy = false;
    bool listExtensions = false;
    bool help = false;

    // False, with a line naming the switch, for one that is not known.
    bool parse(int argc, char** argv) {
        // Every argument must be one of the three switches; a positional argument fails like an
        // unknown switch. A repeated switch only sets its flag again.
        for (int i = 1; i < argc; ++i) {
            if (std::strcmp(argv[i], "--legacy") == 0) {
                legacy = true;
            } else if (std::strcmp(argv[i], "--extensions") == 0) {
                listExtensions = true;
            } else if (std::strcmp(argv[i], "--help") == 0) {
                help = true;
            } else {
                std::fprintf(stderr, "glinfo: unknown option %s\n", argv[i]);
                return false;
            }
        }
        return true;
    }
};

}  // namespace

int main(int argc, char** argv) {
    GlinfoOptions options;
    // A status of -1 means run; 0 or 2 is returned at once.
    if (int status = readToolOptions(options, argc, argv, &usage); status >= 0) return status;

    // The host's headless surface: its context is the one described.
    HeadlessSurface host;
    // A 1x1 surface is enough because only its context is described. If creation fails, the tool
    // exits 1 before printing anything.
    if (!host.create(options.legacy ? HostSurface::Legacy : HostSurface::Core32, 1, 1)) return 1;

    int status = 0;
    {
        GLStateImpl context(true);
        const GLCapabilities& c = context.capabilities();
        std::printf("GL version: %s\n", c.version.c_str());
        std::printf("GL version number: %d.%d\n", c.majorVersion, c.minorVersion);
        std::printf("GLSL version: %s\n", c.shadingLanguageVersion.c_str());
        std::printf("GLSL version number: %d\n", c.glslVersion);
        std::printf("Vendor: %s\n", c.vendor.c_str());
        std::printf("Renderer: %s\n", c.renderer.c_str());
        // The cast matches the %u format.
        std::printf("Extensions: %u\n", unsigned(c.extensions.size()));
        std::printf("OpenGL ES: %s\n", yesNo(c.openGLES));
        std::printf("Desktop GL: %s\n", yesNo(c.desktopGL));
        std::printf("Core profile: %s\n", yesNo(c.coreProfile));
        std::printf("Vertex-array objects: %s\n", yesNo(c.vertexArrayObjects));
        std::printf("Instancing: %s\n", yesNo(c.instancing));
        std::printf("Tessellation: %s\n", yesNo(c.tessellation));
        std::printf("Max colour attachments: %d\n", c.maxColorAttachments);
        std::printf("Multiple render targets: %s\n", yesNo(c.multipleRenderTargets));
        std::printf("Anisotropic filtering: %s\n", yesNo(c.anisotropicFiltering));
        std::printf("DXT1: %s\n", yesNo(c.dxt1));
        std::printf("PVRTC: %s\n", yesNo(c.pvrtc));
        std::printf("ETC1: %s\n", yesNo(c.etc1));
        std::printf("ATC: %s\n", yesNo(c.atc));
        if (options.listExtensions)
            for (const String& e : c.extensions) std::printf("  %s\n", e.c_str());
        // A major version of 0 is taken as no usable version read. All lines are still printed,
        // but the exit status becomes 1.
        if (c.majorVersion == 0) status = 1;
    }
    host.destroy();
    return status;
}
