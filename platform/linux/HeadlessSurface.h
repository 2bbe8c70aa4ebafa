#pragma once
// HeadlessSurface: the screen without a display, a framebuffer object of the
// requested size (colour, depth and stencil) on a surfaceless EGL context.
// present() waits with glFinish, so that a frame's measured step includes
// its drawing. There is no swap interval and no refresh rate: DisplayLink
// pacing falls back to the timer.
#include "platform/linux/HeadlessGLContext.h"
#include "platform/linux/HostSurface.h"

class HeadlessSurface : public HostSurface {
public:
    ~HeadlessSurface() override { destroy(); }

    // Makes the context (the 3.2 core profile falling back to the legacy
    // one, "No OpenGL pixel format" logged for each refusal), loads GL and
    // makes the framebuffer. False when no context or framebuffer can be
    // had.
    bool create(Profile wanted, int width, int height);
    void destroy();

    bool setSwapInterval(int interval) override { return interval == 0 || interval == 1; }
    double refreshRateHz() override { return 0.0; }
    void bindScreen() override;
    void present() override;
    void drawableSize(int& w, int& h) override {
        w = width;
        h = height;
    }
    float scale() override { return 1.0f; }
    Profile profile() const override { return made; }

    unsigned framebufferName() const { return framebuffer; }

private:
    HeadlessGLContext context;
    Profile made = Legacy;
    int width = 0;
    int height = 0;
    unsigned framebuffer = 0;
    unsigned buffers[2] = {0, 0};
};
