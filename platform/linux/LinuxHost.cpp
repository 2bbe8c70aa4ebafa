#include "platform/linux/LinuxHost.h"

#include <SDL.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "KoruvantUniverse.h"
#include "core/Log.h"
#include "core/TaskQueue.h"
#include "platform/linux/FramePacer.h"
#include "platform/linux/HeadlessSurface.h"
#include "platform/linux/HeapTuning.h"
#include "platform/linux/HostOptions.h"
#include "platform/linux/LinuxSystem.h"
#include "platform/linux/SdlWindowSurface.h"

namespace {

volatile sig_atomic_t stopSignal = 0;

void onStopSignal(int signal) { stopSignal = signal; }

// SIGINT, SIGTERM and SIGHUP (the terminal went) end the loop; the sleep
// they interrupt returns early. SIGPIPE is ignored: a reader of the score
// that went away ("koruvant | true") fails the write, not the run.
class StopSignals {
public:
    StopSignals() {
        stopSignal = 0;
        struct sigaction sa = {};
        sa.sa_handler = &onStopSignal;
        sigemptyset(&sa.sa_mask);
        for (size_t i = 0; i < kStops; ++i) sigaction(kStopSignals[i], &sa, &old[i]);
        struct sigaction ignore = {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        sigaction(SIGPIPE, &ignore, &oldPipe);
    }
    ~StopSignals() {
        for (size_t i = 0; i < kStops; ++i) sigaction(kStopSignals[i], &old[i], nullptr);
        sigaction(SIGPIPE, &oldPipe, nullptr);
    }

private:
    static constexpr size_t kStops = 3;
    static constexpr int kStopSignals[kStops] = {SIGINT, SIGTERM, SIGHUP};
    struct sigaction old[kStops];
    struct sigaction oldPipe;
};

bool readable(const String& path) { return !path.isEmpty() && access(path.c_str(), R_OK) == 0; }

// main.qvpkg beside the running program.
String besideProgram() {
    char exe[4096];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0) return String();
    exe[n] = 0;
    String path(exe);
    long slash = -1;
    for (size_t i = 0; i < path.length(); ++i)
        if (path.c_str()[i] == '/') slash = long(i);
    return slash < 0 ? String() : path.substring(0, size_t(slash) + 1) + "main.qvpkg";
}

// A package that opens but lacks the interface's or the level's documents
// (an empty or cut file, a folder, a device) would run without ever
// reaching a result: it ends the program like a missing one.
bool packageHoldsTheRun(LinuxSystem& system, const String& package) {
    static const char* const kDocuments[] = {"scenes/ui_logic.xml", "scenes/testlevel.xml"};
    system.addResourcePackage("koruvant-probe", package);
    const char* missing = nullptr;
    for (const char* document : kDocuments)
        if (!missing && !system.getResource("koruvant-probe", document)) missing = document;
    system.removeResourcePackage("koruvant-probe");
    if (missing) logError("koruvant: the package \"%s\" holds no \"%s\"", package.c_str(), missing);
    return !missing;
}

void resizeUniverse(HostSurface& surface, HostController& controller) {
    int w = 0, h = 0;
    surface.drawableSize(w, h);
    controller.resize(w, h, surface.scale());
}

}  // namespace

void dispatchHostEvent(const SDL_Event& e, HostController& controller, const ScreenGeometry& g, bool& closed,
                       bool& resized) {
    switch (e.type) {
        case SDL_QUIT:
            closed = true;
            break;
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_CLOSE) closed = true;
            if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) resized = true;
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            controller.key(e.type == SDL_KEYUP, int(e.key.keysym.sym));
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            DrawablePoint p = windowToDrawable(e.button.x, e.button.y, g.windowWidth, g.windowHeight, g.drawableWidth,
                                               g.drawableHeight);
            if (e.type == SDL_MOUSEBUTTONDOWN)
                controller.mouseDown(p.x, p.y);
            else
                controller.mouseUp(p.x, p.y);
            break;
        }
        case SDL_MOUSEMOTION:
            if (e.motion.state != 0) {
                DrawablePoint p = windowToDrawable(e.motion.x, e.motion.y, g.windowWidth, g.windowHeight,
                                                   g.drawableWidth, g.drawableHeight);
                controller.mouseDragged(p.x, p.y);
            }
            break;
        default:
            break;
    }
}

bool runHostFrame(FramePacer& pacer, HostSurface& surface, HostController& controller) {
    if (!pacer.waitForTick()) return false;
    mainQueue().drain();
    surface.bindScreen();
    controller.render(pacer.renderTimeUs());
    surface.present();
    pacer.framePresented();
    controller.reportFrameDrops(pacer.takeDroppedFrames());
    return true;
}

long runHostLoop(FramePacer& pacer, HostSurface& surface, HostController& controller, HostFrameDriver& driver) {
    long frame = 0;
    while (driver.beforeFrame(frame)) {
        if (!runHostFrame(pacer, surface, controller)) continue;
        driver.afterFrame(frame);
        ++frame;
    }
    return frame;
}

void startUniverse(HostController& controller, HostSurface& surface, const char* package) {
    KoruvantUniverse* universe = controller.universe();
    if (!universe) return;
    universe->loadInterface(package);
    universe->loadWorld(package);
    resizeUniverse(surface, controller);
}

namespace {

// The screen of a run: a window when a display is there and no --headless,
// else the headless surface.
struct HostScreen {
    std::unique_ptr<SdlWindowSurface> window;
    std::unique_ptr<HeadlessSurface> headless;
    HostSurface* surface = nullptr;
};

// False when no screen can be had at all.
bool chooseSurface(const HostOptions& options, HostScreen& screen) {
    HostSurface::Profile profile = options.gl3 ? HostSurface::Core32 : HostSurface::Legacy;
    if (!options.headless && SdlWindowSurface::displayNamed()) {
        screen.window.reset(new SdlWindowSurface());
        if (screen.window->create(profile, options.width, options.height, options.fullscreen, "Koruvant")) {
            screen.surface = screen.window.get();
            return true;
        }
        if (screen.window->noContext()) return false;
        logError("koruvant: no window on this display; running headless");
        screen.window.reset();
    }
    screen.headless.reset(new HeadlessSurface());
    if (!screen.headless->create(profile, options.width, options.height)) return false;
    screen.surface = screen.headless.get();
    return true;
}

// How long a headless run may go without starting a sub-level, in the
// time the universe stepped (KoruvantUniverse::steppedSeconds: a stopped or
// suspended process adds one clamped step, a stuck level every frame's):
// past the longest setup that a level waits for on a worker thread (the
// largest meadow on a slow machine), scaled by a slowed simulation. The
// tests of the program shorten it through KV_STALL_SECONDS.
const double kStallSeconds = 300.0;

double stallSeconds(float simSpeed) {
    double seconds = kStallSeconds;
    if (const char* text = std::getenv("KV_STALL_SECONDS")) {
        double given = std::strtod(text, nullptr);
        if (given > 0.0) seconds = given;
    }
    double slowdown = 1.0;
    if (simSpeed < -1.0f) slowdown = -double(simSpeed);
    if (simSpeed > 0.0f && simSpeed < 1.0f) slowdown = 1.0 / double(simSpeed);
    return seconds * slowdown;
}

}  // namespace

void WindowDriver::watchLevels(double seconds) {
    stallBound = seconds;
    KoruvantUniverse* universe = controller.universe();
    lastProgress = universe->steppedSeconds();
    universe->setLevelListener([this, universe](int, KoruvantUniverse::LevelFault fault) {
        lastProgress = universe->steppedSeconds();
        if (failed || fault == KoruvantUniverse::LevelFault::None) return;
        if (fault == KoruvantUniverse::LevelFault::NoScript)
            logError("koruvant: the level has no script to play; ending the run");
        else if (fault == KoruvantUniverse::LevelFault::ElementFailed)
            logError("koruvant: the level did not load whole; ending the run");
        else if (fault == KoruvantUniverse::LevelFault::NoScore)
            logError("koruvant: the run's game over came before its first sub-level: no score; ending the run");
        else
            logError("koruvant: the level's script never reaches a game over; ending the run");
        failed = true;
    });
}

bool WindowDriver::beforeFrame(long frame) {
    if (finished || failed || stopSignal || (frameLimit > 0 && frame >= frameLimit)) return false;
    if (stallBound > 0.0 && controller.universe()->steppedSeconds() - lastProgress >= stallBound) {
        logError("koruvant: no sub-level started for %g s; the level cannot go on, ending the run", stallBound);
        failed = true;
        return false;
    }
    if (!window) return true;
    ScreenGeometry g;
    window->windowSize(g.windowWidth, g.windowHeight);
    window->drawableSize(g.drawableWidth, g.drawableHeight);
    bool closed = false, resized = false;
    SDL_Event e;
    while (SDL_PollEvent(&e)) dispatchHostEvent(e, controller, g, closed, resized);
    if (resized) resizeUniverse(surface, controller);
    return !closed;
}

int LinuxHost::run(int argc, const char* const* argv) {
    tuneHeapForLargeBuffers();
    // From the start: a stop during loading still ends cleanly.
    StopSignals signals;
    // The System comes first: the settings it keeps choose the GL profile
    // and the pacing. The universe owns it once made.
    std::unique_ptr<LinuxSystem> system(new LinuxSystem());
    RefPtr<SystemSettings> settings = system->getSettings();
    HostOptions options;
    options.readSettings(*settings);
    if (!options.parseArguments(argc, argv)) return 2;
    if (options.help) {
        std::fputs(HostOptions::usage(), stdout);
        return 0;
    }

    String package = options.package;
    if (package.isEmpty()) {
        package = besideProgram();
        if (!readable(package)) package = buildPackage ? buildPackage : "";
    }
    if (!readable(package)) {
        logError("koruvant: no resource package at \"%s\" (give one with --package=PATH)", package.c_str());
        return 1;
    }
    if (!packageHoldsTheRun(*system, package)) return 1;

    HostScreen screen;
    if (!chooseSurface(options, screen)) return 1;
    HostSurface& surface = *screen.surface;

    MonotonicClock clock;
    FramePacer pacer(clock, surface);
    HostController controller(options.quickstart);
    WindowDriver driver(screen.window.get(), surface, controller, options.frames);
    // The run ends the program when nobody is there to start another.
    bool endAtResult = !screen.window || options.autorun;
    controller.setUniverse(maker(system.release()));
    KoruvantUniverse* universe = controller.universe();
    universe->setResultListener([&driver, &options, endAtResult](const RunResult& result) {
        std::printf("Koruvant score: %s\n", result.score.c_str());
        if (options.drops) {
            std::printf("Dropped frames:");
            for (const RunResult::SubLevel& level : result.subLevels)
                std::printf(" %s=%d", level.level.c_str(), level.droppedFrames);
            std::printf("\n");
        }
        std::fflush(stdout);
        if (endAtResult) driver.finished = true;
    });
    startUniverse(controller, surface, package.c_str());
    pacer.setMode(options.sync);
    universe->postEvent(String::format("debug:relspeed,%ff", double(options.simSpeed)).c_str(), false);
    for (const String& event : options.events) universe->postEvent(event.c_str(), true);
    // As Enter would: the menu that waits for the user starts the run.
    if (endAtResult) universe->postEvent("ui:run-trigger", false);
    if (!screen.window) driver.watchLevels(stallSeconds(options.simSpeed));

    runHostLoop(pacer, surface, controller, driver);

    // Shutdown: the panel's visibility is stored, then the universe goes
    // (its audio first, its System last), then the context.
    settings->set("debugPanelVisibility", "false");
    settings.reset();
    universe->setResultListener(nullptr);
    universe->setLevelListener(nullptr);
    controller.destroyUniverse();
    screen.headless.reset();
    screen.window.reset();
    if (stopSignal) return 128 + int(stopSignal);
    return driver.failed ? 1 : 0;
}
