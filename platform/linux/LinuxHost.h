#pragma once
// LinuxHost: the benchmark's program on Linux. It reads the settings and the
// switches, makes a window when a display is there (else, or with
// --headless, a surfaceless context drawing into a framebuffer object),
// builds the System and the universe on it, loads the package, and then
// paces frames until the run's result (headless or --autorun), the window
// closing, or SIGINT/SIGTERM. Each result prints "Koruvant score: M-m" on
// standard output when the universe's result listener hears of it.
//
// The loop itself (runHostLoop) is shared with headless-run, which drives it
// with a fixed-step clock and scripted events instead of a window.
#include "platform/linux/HostController.h"
#include "platform/linux/HostSurface.h"

class KoruvantUniverse;
class SdlWindowSurface;
class System;
union SDL_Event;

// Sizes of the window in points and of its drawable in pixels.
struct ScreenGeometry {
    int windowWidth = 0;
    int windowHeight = 0;
    int drawableWidth = 0;
    int drawableHeight = 0;
};

// Turns one window event into the controller's calls. Sets closed when the
// window should close and resized when its size changed.
void dispatchHostEvent(const SDL_Event& event, HostController& controller, const ScreenGeometry& geometry, bool& closed,
                       bool& resized);

// One frame of the host: wait for the pacer's tick, run the main queue's due
// tasks, draw and advance the universe, present, pass on dropped frames.
// False when the wait was cut short and no frame ran.
bool runHostFrame(FramePacer& pacer, HostSurface& surface, HostController& controller);

// What surrounds each frame of the host's loop: a window's events or a
// script's before it, what is done with the drawn frame after it.
class HostFrameDriver {
public:
    virtual ~HostFrameDriver() {}
    // Before frame number frame (counted from 0): passes on input. False
    // ends the loop. Asked again for the same frame when a signal cut the
    // wait for its tick short.
    virtual bool beforeFrame(long frame) = 0;
    // After the frame was drawn, the universe advanced and the frame
    // presented; the surface still holds it.
    virtual void afterFrame(long frame) { (void)frame; }
};

// The host's loop: frames (runHostFrame) until the driver ends it. Returns
// the number of frames run.
long runHostLoop(FramePacer& pacer, HostSurface& surface, HostController& controller, HostFrameDriver& driver);

// The program's driver: the window's events before each frame; the loop
// ends at a result that ends the program, the window closing, a stop
// signal or the frame limit. Headless, nobody is there to end a run that
// cannot reach its result: a level without a script, one that did not load
// whole, one whose script never reaches a game over, or one that starts no
// sub-level for the stall bound, ends it as failed; so does a game over
// that came before any sub-level started (its result is no score). The
// bound is measured in the time the universe stepped
// (KoruvantUniverse::steppedSeconds), not the wall clock: a process
// stopped or suspended for any time adds one clamped step, a stuck level
// every frame's.
class WindowDriver : public HostFrameDriver {
public:
    // window: null when headless.
    WindowDriver(SdlWindowSurface* window, HostSurface& surface, HostController& controller, long frameLimit)
        : window(window), surface(surface), controller(controller), frameLimit(frameLimit) {}

    // Watches the levels of the controller's universe (headless runs only):
    // the faults a level reports when it is made, and a stall of seconds of
    // stepped time without a sub-level starting (0: no stall bound).
    void watchLevels(double seconds);

    bool beforeFrame(long frame) override;

    bool finished = false;
    bool failed = false;

private:
    double stallBound = 0.0;
    // The universe's stepped time when the last sub-level started.
    double lastProgress = 0.0;
    SdlWindowSurface* window;
    HostSurface& surface;
    HostController& controller;
    long frameLimit;
};

// Loads the package's interface and world into the controller's universe
// and gives it the surface's size.
void startUniverse(HostController& controller, HostSurface& surface, const char* package);

class LinuxHost {
public:
    typedef KoruvantUniverse* (*UniverseMaker)(System* system);

    // maker builds the universe on the host's System; buildPackage is where
    // the build packs the main package, the last place looked for it.
    LinuxHost(UniverseMaker maker, const char* buildPackage) : maker(maker), buildPackage(buildPackage) {}

    // The whole program; returns its exit status.
    int run(int argc, const char* const* argv);

private:
    UniverseMaker maker;
    const char* buildPackage;
};
