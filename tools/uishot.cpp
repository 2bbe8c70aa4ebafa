// uishot: lays out the screen quads of a graphics document for one screen
// size and scale on a headless GL context, prints where every quad went and
// how it is drawn, and writes the frame as a PNG: the way to look at an
// interface document without the benchmark.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "EngineObjectLoaders.h"
#include "Logic/LogicEngine.h"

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
        "  --logic DOC   load the logic document DOC (root \"Logic\") after the graphics\n"
        "                document, as the benchmark does (a LayoutManager there places\n"
        "                the quads in the frame's pass 0)\n"
        "  --touch P,X,Y replay a touch of phase P (0 press, 1 release, 2 move) at X, Y\n"
        "                in layout units, pointer 0, after the frame (repeatable): it is\n"
        "                offered to the objects, topmost layer first, until one takes it;\n"
        "                each object has a handler that takes a press or move with a\n"
        "                capture (2) and anything else with 1. Prints \"touch P X Y result R\" and\n"
        "                one line \"  OBJECT HIT x y inside captured\" per call a\n"
        "                handler received (x, y relative to the hit quad)\n"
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

// The handler uishot registers with every object: records the calls and
// takes every touch, holding the pointer on a press or move and letting it
// go on anything else.
class TouchRecorder : public ScreenGraphicsHandler {
public:
    explicit TouchRecorder(const String& object) : object(object.c_str()) {}
    int handleTouch(int phase, int, int, const Vec2f*, const String* name, float x, float y, int inside,
                    int captured) override {
        char line[512];
        std::snprintf(line, sizeof line, "  %s %s %.4f %.4f %d %d\n", object.c_str(), name->c_str(), double(x),
                      double(y), inside, captured);
        lines += line;
        return phase == Press || phase == Move ? Capture : Handled;
    }
    std::string object;
    std::string lines;
};

struct Touch {
    int phase;
    float x;
    float y;
};

// Offers each touch to the objects, topmost layer first, until one takes
// it, and prints what the handlers received.
void replayTouches(std::vector<std::unique_ptr<QuadGraphics>>& objects, const std::vector<Touch>& touches) {
    std::vector<QuadGraphics*> order;
    for (auto& o : objects) order.push_back(o.get());
    std::stable_sort(order.begin(), order.end(),
                     [](QuadGraphics* a, QuadGraphics* b) { return a->position.z > b->position.z; });
    std::vector<std::unique_ptr<TouchRecorder>> recorders;
    Vector<RefPtr<Token>, 10> tokens;
    for (QuadGraphics* o : order) {
        recorders.emplace_back(new TouchRecorder(o->name));
        tokens.push_back(o->addScreenGraphicsHandler(recorders.back().get()));
    }
    const String router;
    const Vec2f screen(1.0f, 1.0f);
    for (const Touch& t : touches) {
        int result = 0;
        for (QuadGraphics* o : order) {
            result = o->handleTouch(t.phase, 0, 1, &screen, &router, t.x, t.y, 1, 0);
            if (result != 0) break;
        }
        std::printf("touch %d %.4f %.4f result %d\n", t.phase, double(t.x), double(t.y), result);
        for (auto& r : recorders) {
            std::printf("%s", r->lines.c_str());
            r->lines.clear();
        }
    }
    tokens.clear();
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
    const char* logicDocument = nullptr;
    std::vector<Touch> touches;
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
        } else if (std::strcmp(a, "--logic") == 0 && more) {
            logicDocument = argv[++i];
        } else if (std::strcmp(a, "--touch") == 0 && more) {
            Touch t;
            char end = 0;
            if (std::sscanf(argv[++i], "%d,%f,%f%c", &t.phase, &t.x, &t.y, &end) != 3) {
                std::fprintf(stderr, "uishot: bad touch %s\n", argv[i]);
                return 2;
            }
            touches.push_back(t);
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

        // The logic document's objects live as long as the graphics objects
        // they refer to.
        LogicEngine logic(&system, String("uishot"));
        std::unique_ptr<EngineObjectLoader<LogicBase>> logicLoader;
        if (logicDocument) {
            logicLoader.reset(new EngineObjectLoader<LogicBase>(&system, &engine, &logic));
            if (logicLoader->load(String("main"), String(logicDocument), String("Logic")) != 0) {
                std::fprintf(stderr, "uishot: the logic document %s failed to load\n", logicDocument);
                status = 1;
            }
        }

        RenderInfo info;
        info.setGLContext(&context);
        info.setScreen(width, height, scale);
        for (int pass = 0; pass < 3; ++pass) engine.renderGraphics(pass, info);
        gl.Finish();
        for (std::unique_ptr<QuadGraphics>& object : objects) printQuads(*object);
        replayTouches(objects, touches);
        if (out && !writeFrame(out, width, height)) {
            std::fprintf(stderr, "uishot: cannot write %s\n", out);
            status = 1;
        }
        logicLoader.reset();
        objects.clear();
    }
    gl.DeleteRenderbuffers(2, buffers);
    gl.DeleteFramebuffers(1, &framebuffer);
    return status;
}
