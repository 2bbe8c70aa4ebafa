// uishot: lays out the screen quads of a graphics document for one screen
// size and scale on a headless GL context, prints where every quad went and
// how it is drawn, and writes the frame as a PNG: the way to look at an
// interface document without the benchmark.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "core/QuickXmlTreeVisitor.h"
#include "gl/GLFunctions.h"
#include "gl/GLStateImpl.h"
#include "gl/ShaderProgram.h"
#include "gl/Texture.h"
#include "graphics/GraphicsEngine.h"
#include "graphics/QuadGraphics.h"
#include "graphics/RenderInfo.h"
#include "platform/linux/HeadlessGLContext.h"
#include "platform/linux/LinuxSystem.h"
#include "system/PNGDecoder.h"
#include "system/PNGEncoder.h"
#include "system/TextRenderer.h"
#include "system/ZlibDecoder.h"

namespace {

void usage() {
    std::printf(
        "usage: uishot [options] <package> <document>\n"
        "Lays out the \"QuadGraphics\" objects of a graphics document (root \"Graphics\")\n"
        "of a package folder or .qvpkg file on a headless GL context, draws one frame\n"
        "and prints one line per quad: object/quad, the solved rectangle (x y width\n"
        "height in layout units: the screen is 1 wide), the program set and its\n"
        "program, and the texture rectangle (u v width height, \"-\" without texture).\n"
        "  --size WxH    screen size in pixels (default 1280x720)\n"
        "  --scale S     pixels per point (default 1)\n"
        "  --out FILE    write the frame as a PNG file\n"
        "  --legacy      ask for a compatibility context instead of a 3.2 core profile\n"
        "  --help        this text\n");
}

// The program set a quad is drawn with, and its name.
const char* programSet(const QuadGraphics& object, const QuadGraphics::Quad& quad,
                       const QuadProgramBinding** binding) {
    if (!quad.texture) {
        *binding = &object.colorOpProgram;
        return "color_op";
    }
    if (object.allOpaque) {
        *binding = &object.quadTexProgram;
        return "quad_tex";
    }
    *binding = &object.texOpProgram;
    return "tex_op";
}

void printQuads(QuadGraphics& object) {
    for (const RefPtr<QuadGraphics::Quad>& q : object.quads) {
        const Rect& r = q->layoutResult.rect;
        const QuadProgramBinding* binding = nullptr;
        const char* set = programSet(object, *q, &binding);
        const char* program = binding->usable() ? binding->program->getName().c_str() : "(none)";
        std::printf("%s/%s rect %.4f %.4f %.4f %.4f", object.name.c_str(), q->name.c_str(), double(r.position.x),
                    double(r.position.y), double(r.size.x), double(r.size.y));
        std::printf(" program %s %s", set, program);
        if (q->texture) {
            const Vec4f& t = q->texRect;
            std::printf(" texture %.4f %.4f %.4f %.4f", double(t.x), double(t.y), double(t.z), double(t.w));
        } else {
            std::printf(" texture -");
        }
        if (!object.isLayoutActive(*q)) std::printf(" inactive");
        std::printf("\n");
    }
}

// The faces the benchmark loads for its interface, from the package mounted
// as "common" as the benchmark mounts it, so that text quads draw with them.
const char* const kFonts[] = {"common:res/tovi.ttf", "common:res/SourceSansPro-Regular.otf",
                              "common:res/SourceSansPro-Bold.otf", "common:res/SourceSansPro-It.otf"};

void loadFonts(System& system, const char* package) {
    system.addResourcePackage(String("common"), String(package));
    RefPtr<TextRenderer> text = system.getService(String(""));
    if (!text) {
        std::fprintf(stderr, "uishot: no text renderer, text quads stay empty\n");
        return;
    }
    for (const char* font : kFonts) text->loadFont(String(font));
}

bool writeFrame(const char* path, int width, int height) {
    std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4);
    gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
    gl.ReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    // GL's first row is the bottom one; the file's the top one.
    std::vector<uint8_t> flipped(pixels.size());
    size_t row = size_t(width) * 4;
    for (int y = 0; y < height; ++y)
        std::memcpy(&flipped[size_t(y) * row], &pixels[size_t(height - 1 - y) * row], row);
    Vector<uint8_t> png;
    if (!encodePNG(width, height, flipped.data(), png)) return false;
    FILE* f = std::fopen(path, "wb");
    if (!f) return false;
    bool ok = std::fwrite(png.begin(), 1, png.size(), f) == png.size();
    return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
    int width = 1280, height = 720;
    float scale = 1.0f;
    bool legacy = false;
    const char* out = nullptr;
    std::vector<const char*> positional;
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        bool more = i + 1 < argc;
        if (std::strcmp(a, "--help") == 0) {
            usage();
            return 0;
        } else if (std::strcmp(a, "--legacy") == 0) {
            legacy = true;
        } else if (std::strcmp(a, "--size") == 0 && more) {
            if (std::sscanf(argv[++i], "%dx%d", &width, &height) != 2 || width < 1 || height < 1 || width > 8192 ||
                height > 8192) {
                std::fprintf(stderr, "uishot: bad size %s\n", argv[i]);
                return 2;
            }
        } else if (std::strcmp(a, "--scale") == 0 && more) {
            scale = float(std::atof(argv[++i]));
            if (!(scale > 0.0f)) {
                std::fprintf(stderr, "uishot: bad scale %s\n", argv[i]);
                return 2;
            }
        } else if (std::strcmp(a, "--out") == 0 && more) {
            out = argv[++i];
        } else if (a[0] == '-') {
            std::fprintf(stderr, "uishot: unknown option %s\n", a);
            usage();
            return 2;
        } else {
            positional.push_back(a);
        }
    }
    if (positional.size() != 2) {
        usage();
        return 2;
    }

    HeadlessGLContext host;
    if (!host.create(legacy ? HeadlessGLContext::LegacyProfile : HeadlessGLContext::CoreProfile, 3, 2)) {
        std::fprintf(stderr, "uishot: no headless GL context\n");
        return 1;
    }
    if (!gl.load(&HeadlessGLContext::procAddress)) return 1;
    GLuint framebuffer = 0, buffers[2] = {0, 0};
    gl.GenFramebuffers(1, &framebuffer);
    gl.BindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    gl.GenRenderbuffers(2, buffers);
    gl.BindRenderbuffer(GL_RENDERBUFFER, buffers[0]);
    gl.RenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
    gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, buffers[0]);
    gl.BindRenderbuffer(GL_RENDERBUFFER, buffers[1]);
    gl.RenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height);
    gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, buffers[1]);
    if (gl.CheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        std::fprintf(stderr, "uishot: no %dx%d framebuffer\n", width, height);
        return 1;
    }
    gl.Viewport(0, 0, width, height);

    int status = 0;
    {
        LinuxSystem system;
        registerPNGDecoder(&system);
        registerZlibDecoders(&system);
        system.addResourcePackage(String("main"), String(positional[0]));
        system.pushPackage(String("main"));
        loadFonts(system, positional[0]);
        RefPtr<Resource> document = system.getResource(String(positional[1]));
        if (!document) {
            std::fprintf(stderr, "uishot: no document %s in %s\n", positional[1], positional[0]);
            return 1;
        }
        GLStateImpl context(true);
        context.setShaderPath(String("shaders/"));
        context.setTexturePath(String("textures/"));
        GraphicsEngine engine(&system, &context, String("uishot"));
        engine.setClearColor(true, 0.0f, 0.0f, 0.0f, 1.0f);

        std::vector<std::unique_ptr<QuadGraphics>> objects;
        QuickXmlTreeVisitor v(document->getData(), size_t(document->getSize()), system.getVariables(),
                              engine.variables());
        if (v.enter("Graphics")) {
            if (v.enterFirstChild()) {
                while (v.next()) {
                    if (v.name() != "QuadGraphics") continue;
                    objects.emplace_back(new QuadGraphics());
                    if (objects.back()->initialize(&system, &context, &engine, v, false) != 0) {
                        std::fprintf(stderr, "uishot: a QuadGraphics without name or texture is skipped\n");
                        objects.pop_back();
                    }
                }
                v.leave();
            }
            v.leave();
        }
        if (objects.empty()) {
            std::fprintf(stderr, "uishot: %s holds no QuadGraphics\n", positional[1]);
            status = 1;
        }

        RenderInfo info;
        info.setGLContext(&context);
        info.setScreen(width, height, scale);
        for (int pass = 0; pass < 3; ++pass) engine.renderGraphics(pass, info);
        gl.Finish();
        for (std::unique_ptr<QuadGraphics>& object : objects) printQuads(*object);
        if (out && !writeFrame(out, width, height)) {
            std::fprintf(stderr, "uishot: cannot write %s\n", out);
            status = 1;
        }
        objects.clear();
    }
    gl.DeleteRenderbuffers(2, buffers);
    gl.DeleteFramebuffers(1, &framebuffer);
    return status;
}
