#include "platform/linux/HeadlessSurface.h"

#include "core/Log.h"
#include "gl/GLFunctions.h"

bool HeadlessSurface::create(Profile wanted, int w, int h) {
    destroy();
    made = wanted;
    bool ok = context.create(wanted == Core32 ? HeadlessGLContext::CoreProfile : HeadlessGLContext::LegacyProfile, 3, 2);
    if (!ok) logError("No OpenGL pixel format");
    if (!ok && wanted == Core32) {
        made = Legacy;
        ok = context.create(HeadlessGLContext::LegacyProfile, 3, 2);
        if (!ok) logError("No OpenGL pixel format");
    }
    if (!ok || !gl.load(&HeadlessGLContext::procAddress)) return false;
    width = w;
    height = h;
    gl.GenFramebuffers(1, &framebuffer);
    gl.BindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    gl.GenRenderbuffers(2, buffers);
    gl.BindRenderbuffer(GL_RENDERBUFFER, buffers[0]);
    gl.RenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, w, h);
    gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, buffers[0]);
    gl.BindRenderbuffer(GL_RENDERBUFFER, buffers[1]);
    gl.RenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, w, h);
    gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, buffers[1]);
    gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, buffers[1]);
    gl.BindRenderbuffer(GL_RENDERBUFFER, 0);
    if (gl.CheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        logError("HeadlessSurface: the %dx%d screen framebuffer is not complete", w, h);
        destroy();
        return false;
    }
    gl.Viewport(0, 0, w, h);
    return true;
}

void HeadlessSurface::destroy() {
    if (!context.isValid()) return;
    if (framebuffer) {
        gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
        gl.DeleteFramebuffers(1, &framebuffer);
        gl.DeleteRenderbuffers(2, buffers);
        framebuffer = 0;
    }
    context.destroy();
}

void HeadlessSurface::bindScreen() { gl.BindFramebuffer(GL_FRAMEBUFFER, framebuffer); }

void HeadlessSurface::present() { gl.Finish(); }
