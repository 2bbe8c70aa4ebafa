#pragma once
// HeadlessSurface: the screen without a display, a framebuffer object of the
// requested size (colour, depth and stencil) on a surfaceless EGL context.
// It is the one off-screen target of the host, the tools and the real-GL
// test fixtures. present() waits with glFinish, so that a frame's measured
// step includes its drawing. There is no swap interval and no refresh rate:
// DisplayLink pacing falls back to the timer.
#include <cstdint>
#include <vector>

#include "platform/linux/HeadlessGLContext.h"
#include "platform/linux/HostSurface.h"

class HeadlessSurface : public HostSurface {
public:
    HeadlessSurface() {}
    ~HeadlessSurface() override { destroy(); }
    HeadlessSurface(const HeadlessSurface&) = delete;
    HeadlessSurface& operator=(const HeadlessSurface&) = delete;

    // Makes the context (the 3.2 core profile falling back to the legacy
    // one, "No OpenGL pixel format" logged for each refusal), loads GL and
    // makes the framebuffer, bound, with the viewport over it. False when no
    // context or framebuffer can be had.
    bool create(Profile wanted, int width, int height);
    // Frees the framebuffer and the context; GL's entry table stays loaded.
    void destroy();
    bool isValid() const { return framebuffer != 0; }

    // Gives the colour and depth buffers a new size and sets the viewport
    // to it.
    void resize(int width, int height);
    // The whole framebuffer as RGBA bytes, the bottom row first.
    std::vector<uint8_t> readPixels();
    // Writes the framebuffer as a PNG file (the top row first, as images
    // are read), opaque as a window shows it; false when it cannot be
    // written.
    bool savePNG(const char* path);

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
