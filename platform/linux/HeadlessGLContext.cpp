/*
 * Creates and tears down a windowless desktop GL context on Mesa's surfaceless EGL platform, and
 * all contexts share one process-wide display. create binds the API, makes a context without a
 * config and makes it current; destroy releases it.
 */
#include "HeadlessGLContext.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <mutex>

#include "core/Log.h"

namespace {

// The surfaceless display is opened once per process and kept open: Mesa
// does not like a display terminated and initialised again while other
// contexts of the process live.
EGLDisplay headlessDisplay() {
    static EGLDisplay display = EGL_NO_DISPLAY;
    static std::once_flag once;
    // call_once lets only the first caller open the display, even with several threads; a failure
    // is not retried, so each later call gets EGL_NO_DISPLAY.
    std::call_once(once, [] {
        auto getPlatformDisplay =
            reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
        if (!getPlatformDisplay) {
            logError("HeadlessGLContext: EGL lacks eglGetPlatformDisplayEXT");
            return;
        }
        EGLDisplay d = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        EGLint major = 0, minor = 0;
        if (d == EGL_NO_DISPLAY || !eglInitialize(d, &major, &minor)) {
            logError("HeadlessGLContext: no surfaceless EGL display (error 0x%x); is libegl-mesa0 installed?",
                     eglGetError());
            return;
        }
        display = d;
    });
    return display;
}

}  // namespace

bool HeadlessGLContext::create(Profile profile, int major, int minor) {
    // One context per object: an earlier one is released first.
    destroy();
    EGLDisplay display = headlessDisplay();
    if (display == EGL_NO_DISPLAY) return false;
    if (!eglBindAPI(EGL_OPENGL_API)) {
        logError("HeadlessGLContext: EGL cannot bind the desktop OpenGL API");
        return false;
    }
    EGLint coreAttributes[] = {
        EGL_CONTEXT_MAJOR_VERSION,           major,   EGL_CONTEXT_MINOR_VERSION, minor, EGL_CONTEXT_OPENGL_PROFILE_MASK,
        EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
    // The legacy profile passes no attributes, so major and minor are ignored and the driver picks
    // the version.
    EGLint legacyAttributes[] = {EGL_NONE};
    // EGL_NO_CONFIG_KHR asks for a context with no framebuffer config, since it never draws to an
    // EGL surface.
    EGLContext made = eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT,
                                       profile == CoreProfile ? coreAttributes : legacyAttributes);
    if (made == EGL_NO_CONTEXT) {
        logError("HeadlessGLContext: no %s GL context %d.%d (EGL error 0x%x)",
                 profile == CoreProfile ? "core" : "legacy", major, minor, eglGetError());
        return false;
    }
    if (!eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, made)) {
        logError("HeadlessGLContext: cannot make the context current (EGL error 0x%x)", eglGetError());
        // The context that cannot be made current is destroyed, so a failed create leaves context
        // null.
        eglDestroyContext(display, made);
        return false;
    }
    context = made;
    return true;
}

void HeadlessGLContext::destroy() {
    if (!context) return;
    EGLDisplay display = headlessDisplay();
    // The context is unbound first so that it is not left current on this thread.
    eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(display, static_cast<EGLContext>(context));
    context = nullptr;
}

void* HeadlessGLContext::procAddress(const char* name) { return reinterpret_cast<void*>(eglGetProcAddress(name)); }
