// headless-run: plays the benchmark without a window, on the host's own
// loop: the universe runs on the host's System and headless surface (a
// framebuffer object standing in for the screen), one frame at a time
// through the same frame function as the program, the main thread's task
// queue drained each frame. Time is a fixed step per frame (or the measured
// time of each frame) until the universe reports the run's result or a
// limit of frames or of wall time is reached. Events and keys can be posted at given frames,
// and frames saved as PNG files.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "KoruvantUniverse.h"
#include "ToolOptions.h"
#include "core/NumberText.h"
#include "platform/linux/FramePacer.h"
#include "platform/linux/HeadlessSurface.h"
#include "platform/linux/HeapTuning.h"
#include "platform/linux/HostController.h"
#include "platform/linux/LinuxHost.h"
#include "platform/linux/LinuxSystem.h"

namespace {

void usage(FILE* out) {
    std::fprintf(out,
                 "usage: headless-run [options]\n"
                 "Runs the benchmark on a headless GL context (Mesa surfaceless EGL) into a\n"
                 "framebuffer object, from the start until the run's result or a limit.\n"
                 "  --package PATH     the resource package (default: the built main.qvpkg)\n"
                 "  --size WxH         the screen in pixels (default 640x360)\n"
                 "  --step SECONDS     the time step of every frame (default 1/60)\n"
                 "  --measured         step by the measured time of each frame instead\n"
                 "  --frames N         stop after N frames drawn (default 36000). The planet's,\n"
                 "                     the terrain's and the meadow's setups run on worker threads\n"
                 "                     in wall time while frames go on, so how many frames a run\n"
                 "                     takes depends on the machine: to play past them on a fast\n"
                 "                     build, give a large N and bound the run with --seconds\n"
                 "  --seconds S        stop after S seconds of wall time from the first frame\n"
                 "                     (default: no limit)\n"
                 "  --runs N           play N runs: after each result but the last, the key\n"
                 "                     Left goes back to the menu and the run is started again\n"
                 "                     (default 1)\n"
                 "  --menu             wait at the menu: no run starts by itself (an --event\n"
                 "                     F:ui:run-trigger or a --key F:PerformAction starts one)\n"
                 "  --linger N         draw N more frames after the last result (default 0)\n"
                 "  --event F:TEXT     post the event TEXT (name,value,...) at frame F, on the\n"
                 "                     interface's board and the level's\n"
                 "  --key F:NAME       press and release the key NAME at frame F (PerformAction,\n"
                 "                     Back, Left, Right, Up or Down)\n"
                 "  --save DIR         save frames as DIR/frame_NNNNNN.png\n"
                 "  --save-every N     with --save, every Nth frame (default 1)\n"
                 "  --settings PATH    the settings file (default: the user's)\n"
                 "  --legacy           a compatibility context instead of a 3.2 core profile\n"
                 "  --sub-levels       print, for each sub-level played, its frames and the wall\n"
                 "                     and CPU seconds (all threads) they took: with a fixed step\n"
                 "                     every run draws the same frames, so the time a frame takes\n"
                 "                     is the sub-level's load on this machine\n"
                 "  --help             this text\n"
                 "Prints \"Koruvant score: MAJOR-MINOR\" for every result, then\n"
                 "\"frames N\". Exit status: 0 when every run reached a result, 1 when not,\n"
                 "2 on bad usage (the switch named).\n");
}

// The largest side of the screen, and the most frames or runs asked for.
const int kMaxSide = 8192;
const long kMaxCount = 1000000000L;

// The key names the universe acts on, as the host maps its keys.
const char* const kKeyNames[] = {"PerformAction", "Back", "Left", "Right", "Up", "Down"};

// Something posted at a given frame.
struct Timed {
    long frame;
    std::string text;
};

struct HeadlessRunOptions {
    std::string package = KV_DEFAULT_PACKAGE;
    std::string saveDir;
    std::string settingsPath;
    int width = 640;
    int height = 360;
    double step = 1.0 / 60.0;
    bool measured = false;
    bool legacy = false;
    bool help = false;
    bool menu = false;
    bool subLevels = false;
    long linger = 0;
    long frameLimit = 36000;
    double secondsLimit = 0.0;  // 0: no limit
    long saveEvery = 1;
    long runs = 1;
    std::vector<Timed> events;
    std::vector<Timed> keys;

    // Applies the switches; false, with a line naming the bad one on
    // standard error, when one is unknown or its value is not usable.
    bool parse(int argc, char** argv);
};

bool isKeyName(const std::string& name) {
    for (const char* k : kKeyNames)
        if (name == k) return true;
    return false;
}

// "F:TEXT" with F a frame number.
bool parseTimed(const char* arg, Timed& out) {
    const char* colon = std::strchr(arg, ':');
    if (!colon || colon == arg) return false;
    std::string number(arg, size_t(colon - arg));
    long frame = 0;
    if (!parseLongText(number.c_str(), frame) || frame < 0) return false;
    out.frame = frame;
    out.text = colon + 1;
    return !out.text.empty();
}

// A whole number in 1..kMaxCount.
bool parseCount(const char* text, long& out) {
    long v = 0;
    if (!parseLongText(text, v) || v < 1 || v > kMaxCount) return false;
    out = v;
    return true;
}

bool HeadlessRunOptions::parse(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--help") {
            help = true;
            continue;
        }
        if (a == "--measured") {
            measured = true;
            continue;
        }
        if (a == "--legacy") {
            legacy = true;
            continue;
        }
        if (a == "--menu") {
            menu = true;
            continue;
        }
        if (a == "--sub-levels") {
            subLevels = true;
            continue;
        }
        static const char* const kValued[] = {"--package", "--settings", "--save",       "--size",
                                              "--step",    "--frames",   "--save-every", "--runs",
                                              "--event",   "--key",      "--linger",     "--seconds"};
        bool valued = false;
        for (const char* v : kValued) valued = valued || a == v;
        if (!valued) {
            std::fprintf(stderr, "headless-run: unknown switch %s\n", a.c_str());
            return false;
        }
        if (i + 1 >= argc) {
            std::fprintf(stderr, "headless-run: %s needs a value\n", a.c_str());
            return false;
        }
        const char* v = argv[++i];
        Timed timed;
        bool ok = true;
        if (a == "--package") {
            package = v;
        } else if (a == "--settings") {
            settingsPath = v;
        } else if (a == "--save") {
            saveDir = v;
        } else if (a == "--size") {
            ok = parseSizeText(v, kMaxSide, width, height);
        } else if (a == "--step") {
            ok = parseFiniteText(v, step) && step > 0.0 && step <= 3600.0;
        } else if (a == "--frames") {
            ok = parseCount(v, frameLimit);
        } else if (a == "--seconds") {
            ok = parseFiniteText(v, secondsLimit) && secondsLimit > 0.0 && secondsLimit <= 1e9;
        } else if (a == "--save-every") {
            ok = parseCount(v, saveEvery);
        } else if (a == "--runs") {
            ok = parseCount(v, runs);
        } else if (a == "--linger") {
            ok = parseLongText(v, linger) && linger >= 0 && linger <= kMaxCount;
        } else if (a == "--event") {
            ok = parseTimed(v, timed);
            if (ok) events.push_back(timed);
        } else {
            ok = parseTimed(v, timed) && isKeyName(timed.text);
            if (ok) keys.push_back(timed);
        }
        if (!ok) {
            std::fprintf(stderr, "headless-run: bad value for %s: %s\n", a.c_str(), v);
            return false;
        }
    }
    return true;
}

// The script of a run around the host's frames: events and keys at their
// frames, Left after each result but the last (back to the menu) and the
// run trigger a frame later (the next run), frames saved, the clock stepped
// by the fixed step, and the lingering frames after the last result.
class ScriptDriver : public HostFrameDriver {
public:
    ScriptDriver(const HeadlessRunOptions& options, HostController& controller, HeadlessSurface& surface,
                 FixedStepClock* clock)
        : options(options), controller(controller), surface(surface), clock(clock) {}

    bool beforeFrame(long frame) override {
        currentFrame = frame;
        if (frame >= options.frameLimit) return false;
        if (frame == 0) started = std::chrono::steady_clock::now();
        if (options.secondsLimit > 0.0 && wallSeconds() >= options.secondsLimit) return false;
        if (long(results.size()) >= options.runs) {
            if (lingered >= options.linger) return false;
            ++lingered;
        }
        KoruvantUniverse* universe = controller.universe();
        if (triggerDue) {
            triggerDue = false;
            universe->postEvent("ui:run-trigger", false);
        }
        for (const Timed& e : options.events)
            if (e.frame == frame) universe->postEvent(e.text.c_str(), true);
        for (const Timed& k : options.keys) {
            if (k.frame != frame) continue;
            universe->key(false, k.text.c_str());
            universe->key(true, k.text.c_str());
        }
        if (results.size() > handled && long(results.size()) < options.runs) {
            handled = results.size();
            universe->key(false, "Left");
            universe->key(true, "Left");
            // The menu is entered while this frame updates; it takes the
            // trigger from the next frame on.
            triggerDue = true;
        }
        return true;
    }

    void afterFrame(long frame) override {
        if (!options.saveDir.empty() && frame % options.saveEvery == 0) {
            char name[64];
            std::snprintf(name, sizeof name, "/frame_%06ld.png", frame);
            std::string path = options.saveDir + name;
            if (!surface.savePNG(path.c_str())) std::fprintf(stderr, "headless-run: cannot write %s\n", path.c_str());
        }
        if (clock) clock->advanceUs(uint64_t(std::llround(options.step * 1e6)));
    }

    // A sub-level begun (-1: none, the level being made) at the current
    // frame; the one before it is closed there.
    void subLevelBegun(int subLevel) {
        closeSubLevel();
        if (subLevel < 0) return;
        open = {subLevel, currentFrame, wallSeconds(), processCpuSeconds(), 0};
        openValid = true;
    }

    // The sub-level playing, if any, closed at the current frame.
    void closeSubLevel() {
        if (!openValid) return;
        open.frames = currentFrame - open.firstFrame;
        open.wall = wallSeconds() - open.wall;
        open.cpu = processCpuSeconds() - open.cpu;
        played.push_back(open);
        openValid = false;
    }

    struct SubLevelTime {
        int subLevel;
        long firstFrame;
        double wall;  // at its start while open, then its length
        double cpu;
        long frames;
    };
    std::vector<String> results;
    std::vector<SubLevelTime> played;

private:
    static double processCpuSeconds() {
        timespec t{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
        return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
    }

    double wallSeconds() const {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    }

    const HeadlessRunOptions& options;
    HostController& controller;
    HeadlessSurface& surface;
    FixedStepClock* clock;
    size_t handled = 0;
    long lingered = 0;
    long currentFrame = 0;
    SubLevelTime open{};
    bool openValid = false;
    bool triggerDue = false;
    std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
};

}  // namespace

int main(int argc, char** argv) {
    tuneHeapForLargeBuffers();
    HeadlessRunOptions options;
    if (int status = readToolOptions(options, argc, argv, &usage); status >= 0) return status;

    HeadlessSurface surface;
    if (!surface.create(options.legacy ? HostSurface::Legacy : HostSurface::Core32, options.width, options.height))
        return 1;

    long frames = 0;
    std::vector<String> results;
    std::vector<ScriptDriver::SubLevelTime> played;
    {
        // Fixed steps: a clock that moves by the step after each frame, and
        // the universe advanced by exactly the step. Measured: the host's
        // clock, frames as fast as they come.
        FixedStepClock fixedClock;
        MonotonicClock monotonic;
        HostClock& clock = options.measured ? static_cast<HostClock&>(monotonic) : fixedClock;
        FramePacer pacer(clock, surface);
        pacer.setMode(SyncMode::Off);
        HostController controller(false);
        if (!options.measured) controller.setFixedStep(float(options.step));
        ScriptDriver driver(options, controller, surface, options.measured ? nullptr : &fixedClock);

        LinuxSystemSources sources;
        sources.settingsPath = options.settingsPath.c_str();
        controller.setUniverse(KoruvantUniverse::create(new LinuxSystem(sources)));
        controller.universe()->setResultListener(
            [&driver](const RunResult& result) { driver.results.push_back(result.score); });
        if (options.subLevels)
            controller.universe()->setLevelListener(
                [&driver](int subLevel, KoruvantUniverse::LevelFault) { driver.subLevelBegun(subLevel); });
        startUniverse(controller, surface, options.package.c_str());
        // As the host does when it runs unattended: the menu starts the run.
        if (!options.menu) controller.universe()->postEvent("ui:run-trigger", false);

        frames = runHostLoop(pacer, surface, controller, driver);
        driver.closeSubLevel();
        controller.universe()->setResultListener(nullptr);
        controller.universe()->setLevelListener(nullptr);
        controller.destroyUniverse();
        results = driver.results;
        played = driver.played;
    }
    surface.destroy();

    for (const ScriptDriver::SubLevelTime& t : played)
        std::printf("sub-level %d: %ld frames, %.2f s wall, %.2f s CPU, %.2f ms wall a frame\n", t.subLevel, t.frames,
                    t.wall, t.cpu, t.frames > 0 ? t.wall * 1e3 / double(t.frames) : 0.0);
    for (const String& score : results) std::printf("Koruvant score: %s\n", score.c_str());
    std::printf("frames %ld\n", frames);
    return long(results.size()) >= options.runs ? 0 : 1;
}
