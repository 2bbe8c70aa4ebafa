#pragma once
// HostSurface: where the host's frames go, a window's default framebuffer
// or, without a display, a framebuffer object on a surfaceless context. The
// host and its tests make frames the same way through it: bind the screen,
// let the universe draw, present.
#include "platform/linux/FramePacer.h"

class HostSurface : public SwapControl {
public:
    // The GL profile asked of a surface; a refused 3.2 core profile falls
    // back to the legacy one once.
    enum Profile { Core32, Legacy };

    // Binds the framebuffer the universe draws into.
    virtual void bindScreen() = 0;
    // Shows the frame (a swap), or waits until it is drawn (headless).
    virtual void present() = 0;
    // The drawable's size in pixels and drawable / window width.
    virtual void drawableSize(int& width, int& height) = 0;
    virtual float scale() = 0;
    // The profile of the context made.
    virtual Profile profile() const = 0;
};
