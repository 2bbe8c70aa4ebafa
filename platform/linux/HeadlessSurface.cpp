#include "platform/linux/HeadlessSurface.h"

#include "core/Log.h"
#include "gl/GLFunctions.h"
#include "system/PNGEncoder.h"

bool HeadlessSurface::create(Profile wanted, int w, int h) {
    destroy();
    made = wanted;
    bool ok =
        context.create(wanted == Core32 ? HeadlessGLContext::CoreProfile : HeadlessGLContext::LegacyProfile, 3, 2);
    if (!ok) logError("No OpenGL pixel format");
    if (!ok && wanted == Core32) {
        made = Legacy;
        ok = context.create(HeadlessGLContext::LegacyProfile, 3, 2);
        if (!ok) logError("No OpenGL pixel format");
    }
    if (!ok || !gl.load(&HeadlessGLContext::procAddress)) return false;
    gl.GenFramebuffers(1, &framebuffer);
    gl.BindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    gl.GenRenderbuffers(2, buffers);
    resize(w, h);
    gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, buffers[0]);
    gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, buffers[1]);
    gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, buffers[1]);
    if (gl.CheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        logError("HeadlessSurface: the %dx%d screen framebuffer is not complete", w, h);
        destroy();
        return false;
    }
    return true;
}

void HeadlessSurface::destroy() {
    if (!context.isValid()) return;
    if (framebuffer) {
        gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
        gl.DeleteFramebuffers(1, &framebuffer);
        gl.DeleteRenderbuffers(2, buffers);
        framebuffer = 0;
        buffers[0] = buffers[1] = 0;
    }
    context.destroy();
}

void HeadlessSurface::resize(int w, int h) {
    width = w;
    height = h;
    gl.BindRenderbuffer(GL_RENDERBUFFER, buffers[0]);
    gl.RenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, w, h);
    gl.BindRenderbuffer(GL_RENDERBUFFER, buffers[1]);
    gl.RenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, w, h);
    gl.BindRenderbuffer(GL_RENDERBUFFER, 0);
    gl.Viewport(0, 0, w, h);
}

std::vector<uint8_t> HeadlessSurface::readPixels() {
    std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4);
    if (!framebuffer) return pixels;
    gl.BindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
    gl.ReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

bool HeadlessSurface::savePNG(const char* path) {
    std::vector<uint8_t> pixels = readPixels();
    // A window shows the colours alone: what the frame leaves in the alpha
    // channel (blending writes it too) is no part of the picture, and an
    // image viewer would blend the frame over its own background with it.
    for (size_t i = 3; i < pixels.size(); i += 4) pixels[i] = 255;
    return writePNGFile(path, width, height, pixels.data(), true);
}

void HeadlessSurface::bindScreen() { gl.BindFramebuffer(GL_FRAMEBUFFER, framebuffer); }

// Waiting for the frame to be drawn also lets the driver retire it: without
// a finish (or a swap) per frame, llvmpipe keeps every frame's queued work
// and the buffers it references, and memory grows with each frame.
void HeadlessSurface::present() { gl.Finish(); }
