// uishot: lays out the screen quads of a graphics document for one screen
// size and scale on a headless GL context, prints where every quad went and
// how it is drawn, and writes the frame as a PNG: the way to look at an
// interface document without the benchmark.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "EngineObjectLoaders.h"
#include "Logic/LogicEngine.h"
#include "ToolOptions.h"
#include "core/NumberText.h"
#include "core/QuickXmlTreeVisitor.h"
#include "gl/GLFunctions.h"
#include "gl/GLStateImpl.h"
#include "gl/ShaderProgram.h"
#include "gl/Texture.h"
#include "graphics/GraphicsEngine.h"
#include "graphics/QuadGraphics.h"
#include "graphics/RenderInfo.h"
#include "platform/linux/HeadlessSurface.h"
#include "platform/linux/LinuxSystem.h"
#include "system/PNGDecoder.h"
#include "system/TextRenderer.h"
#include "system/ZlibDecoder.h"

namespace {

void usage(FILE* out) {
    std::fprintf(out,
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
const char* programSet(const QuadGraphics& object, const QuadGraphics::Quad& quad, const QuadProgramBinding** binding) {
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

// What one run of the tool does, from its switches.
struct UishotOptions {
    int width = 1280;
    int height = 720;
    float scale = 1.0f;
    bool legacy = false;
    bool help = false;
    std::string out;
    std::string package;
    std::string document;
    std::string logic;
    std::vector<Touch> touches;

    // Applies the switches; false, with a line naming the bad one, when
    // they cannot be used.
    bool parse(int argc, char** argv);
};

bool UishotOptions::parse(int argc, char** argv) {
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        double number = 0.0;
        if (a == "--help") {
            help = true;
        } else if (a == "--legacy") {
            legacy = true;
        } else if (a == "--logic" && value) {
            logic = argv[++i];
        } else if (a == "--touch" && value) {
            Touch t;
            char end = 0;
            if (std::sscanf(argv[++i], "%d,%f,%f%c", &t.phase, &t.x, &t.y, &end) != 3) {
                std::fprintf(stderr, "uishot: bad touch %s\n", argv[i]);
                return false;
            }
            touches.push_back(t);
        } else if (a == "--size" || a == "--scale" || a == "--out") {
            if (!value) {
                std::fprintf(stderr, "uishot: %s needs a value\n", a.c_str());
                return false;
            }
            ++i;
            if (a == "--out") {
                out = value;
            } else if (a == "--size" && !parseSizeText(value, 8192, width, height)) {
                std::fprintf(stderr, "uishot: bad size %s\n", value);
                return false;
            } else if (a == "--scale") {
                if (!parseFiniteText(value, number) || !(number > 0.0) || number > 64.0) {
                    std::fprintf(stderr, "uishot: bad scale %s\n", value);
                    return false;
                }
                scale = float(number);
            }
        } else if (a[0] == '-') {
            std::fprintf(stderr, "uishot: unknown option %s\n", a.c_str());
            return false;
        } else {
            positional.push_back(argv[i]);
        }
    }
    return help || takePackageAndDocument("uishot", positional, package, document);
}

}  // namespace

int main(int argc, char** argv) {
    UishotOptions options;
    if (int status = readToolOptions(options, argc, argv, &usage); status >= 0) return status;
    int width = options.width, height = options.height;
    float scale = options.scale;
    const char* packagePath = options.package.c_str();
    const char* documentPath = options.document.c_str();
    const char* logicDocument = options.logic.empty() ? nullptr : options.logic.c_str();
    const std::vector<Touch>& touches = options.touches;

    HeadlessSurface screen;
    if (!screen.create(options.legacy ? HostSurface::Legacy : HostSurface::Core32, options.width, options.height)) {
        std::fprintf(stderr, "uishot: no headless GL context with a %dx%d framebuffer\n", options.width,
                     options.height);
        return 1;
    }

    int status = 0;
    {
        LinuxSystem system;
        registerPNGDecoder(&system);
        registerZlibDecoders(&system);
        system.addResourcePackage(String("main"), String(packagePath));
        system.pushPackage(String("main"));
        loadFonts(system, packagePath);
        RefPtr<Resource> document = system.getResource(String(documentPath));
        if (!document) {
            std::fprintf(stderr, "uishot: no document %s in %s\n", documentPath, packagePath);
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
            std::fprintf(stderr, "uishot: %s holds no QuadGraphics\n", documentPath);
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
        if (!options.out.empty() && !screen.savePNG(options.out.c_str())) {
            std::fprintf(stderr, "uishot: cannot write %s\n", options.out.c_str());
            status = 1;
        }
        logicLoader.reset();
        objects.clear();
    }
    return status;
}
