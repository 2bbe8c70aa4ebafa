// headless-run: plays the benchmark without a window. The universe runs on
// the host's System and a headless GL context, drawing into a framebuffer
// object that stands in for the screen, rendering and updating at a fixed
// step (or by measured time) until the interface posts the run's result or
// a frame limit is reached. Events and keys can be posted at given frames,
// and frames saved as PNG files.
#include <png.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "KoruvantUniverseImpl.h"
#include "Logic/MessageBoard.h"
#include "Logic/MessageObserver.h"
#include "ScoreValue.h"
#include "gl/GLFunctions.h"
#include "platform/linux/HeadlessSurface.h"
#include "platform/linux/LinuxSystem.h"

namespace {

void usage(FILE* out) {
    std::fprintf(out,
                 "usage: headless-run [options]\n"
                 "Runs the benchmark on a headless GL context (Mesa surfaceless EGL) into a\n"
                 "framebuffer object, from the start until the run's result or a frame limit.\n"
                 "  --package PATH     the resource package (default: the built main.qvpkg)\n"
                 "  --size WxH         the screen in pixels (default 640x360)\n"
                 "  --step SECONDS     the time step of every frame (default 1/60)\n"
                 "  --measured         step by the measured time of each frame instead\n"
                 "  --frames N         stop after N frames (default 36000)\n"
                 "  --runs N           play N runs: after each result but the last, the key\n"
                 "                     Left goes back to the menu, which loads the level again\n"
                 "                     (default 1)\n"
                 "  --event F:TEXT     post the event TEXT (name,value,...) at frame F, on the\n"
                 "                     interface's board and the level's\n"
                 "  --key F:NAME       press and release the key NAME at frame F\n"
                 "  --save DIR         save frames as DIR/frame_NNNNNN.png\n"
                 "  --save-every N     with --save, every Nth frame (default 1)\n"
                 "  --settings PATH    the settings file (default: the user's)\n"
                 "  --legacy           a compatibility context instead of a 3.2 core profile\n"
                 "  --help             this text\n"
                 "Prints \"Koruvant score: MAJOR-MINOR\" for every result, then\n"
                 "\"frames N\". Exit status: 0 when every run reached a result, 1 when not,\n"
                 "2 on bad usage.\n");
}

struct Timed {
    long frame;
    std::string text;
};

bool parseTimed(const char* arg, Timed& out) {
    const char* colon = std::strchr(arg, ':');
    if (!colon || colon == arg) return false;
    char* end = nullptr;
    long frame = std::strtol(arg, &end, 10);
    if (end != colon || frame < 0) return false;
    out.frame = frame;
    out.text = colon + 1;
    return !out.text.empty();
}

// Saves frames of the screen, the host's headless surface: a framebuffer
// object with colour and depth.
class Screen {
public:
    bool save(const std::string& path) {
        std::vector<unsigned char> pixels(size_t(width) * size_t(height) * 4);
        gl.BindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        gl.ReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        FILE* f = std::fopen(path.c_str(), "wb");
        if (!f) {
            std::fprintf(stderr, "headless-run: cannot write %s\n", path.c_str());
            return false;
        }
        png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png ? png_create_info_struct(png) : nullptr;
        if (!png || !info || setjmp(png_jmpbuf(png))) {
            png_destroy_write_struct(&png, &info);
            std::fclose(f);
            std::fprintf(stderr, "headless-run: cannot write %s\n", path.c_str());
            return false;
        }
        png_init_io(png, f);
        png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        // GL's rows start at the bottom.
        for (int y = height - 1; y >= 0; --y) png_write_row(png, pixels.data() + size_t(y) * size_t(width) * 4);
        png_write_end(png, nullptr);
        png_destroy_write_struct(&png, &info);
        return std::fclose(f) == 0;
    }

    int width = 0;
    int height = 0;
    GLuint framebuffer = 0;
};

}  // namespace

int main(int argc, char** argv) {
    std::string package = KV_DEFAULT_PACKAGE;
    std::string saveDir;
    std::string settingsPath;
    int width = 640, height = 360;
    double step = 1.0 / 60.0;
    bool measured = false;
    bool legacy = false;
    long frameLimit = 36000;
    long saveEvery = 1;
    int runs = 1;
    std::vector<Timed> events, keys;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        bool hasValue = i + 1 < argc;
        Timed timed;
        if (a == "--help") {
            usage(stdout);
            return 0;
        } else if (a == "--measured") {
            measured = true;
        } else if (a == "--legacy") {
            legacy = true;
        } else if (a == "--package" && hasValue) {
            package = argv[++i];
        } else if (a == "--settings" && hasValue) {
            settingsPath = argv[++i];
        } else if (a == "--save" && hasValue) {
            saveDir = argv[++i];
        } else if (a == "--size" && hasValue && std::sscanf(argv[++i], "%dx%d", &width, &height) == 2 && width > 0 &&
                   height > 0 && width <= 8192 && height <= 8192) {
        } else if (a == "--step" && hasValue && (step = std::atof(argv[++i])) > 0.0) {
        } else if (a == "--frames" && hasValue && (frameLimit = std::atol(argv[++i])) > 0) {
        } else if (a == "--save-every" && hasValue && (saveEvery = std::atol(argv[++i])) > 0) {
        } else if (a == "--runs" && hasValue && (runs = std::atoi(argv[++i])) > 0) {
        } else if ((a == "--event" || a == "--key") && hasValue && parseTimed(argv[++i], timed)) {
            (a == "--event" ? events : keys).push_back(timed);
        } else {
            std::fprintf(stderr, "headless-run: bad argument %s\n", a.c_str());
            usage(stderr);
            return 2;
        }
    }

    HeadlessSurface host;
    if (!host.create(legacy ? HeadlessSurface::Legacy : HeadlessSurface::Core32, width, height)) return 1;
    Screen screen;
    screen.width = width;
    screen.height = height;
    screen.framebuffer = host.framebufferName();

    std::vector<ScoreValue> results;
    long frame = 0;
    {
        LinuxSystemSources sources;
        sources.settingsPath = settingsPath.c_str();
        KoruvantUniverseImpl* universe = new KoruvantUniverseImpl(new LinuxSystem(sources));
        RefPtr<Token> resultToken = universe->uiBoard()->observe(
            "system:result", makeMessageFnCallback([&results](const Message* m) {
                if (!m->value.empty()) results.push_back(ScoreValue(m->value.words[0]));
            }));
        universe->loadInterface(package.c_str());
        universe->loadWorld(package.c_str());
        universe->resize(width, height, 1.0f);

        size_t handled = 0;
        auto last = std::chrono::steady_clock::now();
        for (; frame < frameLimit && int(results.size()) < runs; ++frame) {
            for (const Timed& e : events)
                if (e.frame == frame) universe->postEvent(e.text.c_str(), true);
            for (const Timed& k : keys) {
                if (k.frame != frame) continue;
                universe->key(false, k.text.c_str());
                universe->key(true, k.text.c_str());
            }
            // A result before the last run: back to the menu, for another.
            if (results.size() > handled) {
                handled = results.size();
                universe->key(false, "Left");
            }
            gl.BindFramebuffer(GL_FRAMEBUFFER, screen.framebuffer);
            universe->render();
            if (!saveDir.empty() && frame % saveEvery == 0) {
                char name[64];
                std::snprintf(name, sizeof name, "/frame_%06ld.png", frame);
                screen.save(saveDir + name);
            }
            double dt = step;
            if (measured) {
                auto now = std::chrono::steady_clock::now();
                dt = std::chrono::duration<double>(now - last).count();
                last = now;
            }
            universe->update(float(dt));
        }
        resultToken.reset();
        delete universe;
    }
    host.destroy();

    for (const ScoreValue& score : results) std::printf("Koruvant score: %s\n", score.toString().c_str());
    std::printf("frames %ld\n", frame);
    return int(results.size()) >= runs ? 0 : 1;
}
