#pragma once
// LinuxHost: the benchmark's program on Linux. It reads the settings and the
// switches, makes a window when a display is there (else, or with
// --headless, a surfaceless context drawing into a framebuffer object),
// builds the System and the universe on it, loads the package, and then
// paces frames until the run's result (headless or --autorun), the window
// closing, or SIGINT/SIGTERM. Each result prints "Koruvant score: M-m" on
// standard output, when the universe stores it as "score_last".
#include "platform/linux/HostController.h"
#include "platform/linux/HostSurface.h"

class KoruvantUniverse;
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
void dispatchHostEvent(const SDL_Event& event, HostController& controller, const ScreenGeometry& geometry,
                       bool& closed, bool& resized);

// One frame of the host: wait for the pacer's tick, run the main queue's due
// tasks, draw and advance the universe, present, pass on dropped frames.
// False when the wait was cut short and no frame ran.
bool runHostFrame(FramePacer& pacer, HostSurface& surface, HostController& controller);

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
