#pragma once
// SdlWindowSurface: the host's window and its GL context through SDL2:
// double buffered, depth 24, no multisampling; a 3.2 core forward-compatible
// profile or a legacy one (a refused core profile falls back to legacy
// once, "No OpenGL pixel format" logged for each refusal). The universe
// draws into the default framebuffer; present() swaps.
#include "platform/linux/HostSurface.h"

struct SDL_Window;

class SdlWindowSurface : public HostSurface {
public:
    ~SdlWindowSurface() override { destroy(); }

    // Whether the environment names a display (DISPLAY or WAYLAND_DISPLAY).
    static bool displayNamed();
    // True for SDL video drivers that show no window ("offscreen", "dummy",
    // "evdev") and for none at all.
    static bool isOffscreenDriver(const char* driver);

    // Starts SDL's video, opens the window (full screen when asked) and
    // makes its context current with GL loaded. False, with a log line,
    // when SDL has no video or no window or context can be had;
    // noContext then tells that the window was made but no context.
    bool create(Profile wanted, int width, int height, bool fullscreen, const char* title);
    void destroy();
    bool noContext() const { return contextRefused; }

    bool setSwapInterval(int interval) override;
    double refreshRateHz() override;
    void bindScreen() override;
    void present() override;
    void drawableSize(int& w, int& h) override;
    float scale() override;
    Profile profile() const override { return made; }

    // The window's size in window points.
    void windowSize(int& w, int& h);
    unsigned windowId() const;

private:
    SDL_Window* window = nullptr;
    void* context = nullptr;
    Profile made = Legacy;
    bool videoStarted = false;
    bool contextRefused = false;
};
