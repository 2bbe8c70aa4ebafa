/*
 * Implements the SDL2 window surface. create() starts SDL's video subsystem and rejects drivers
 * that show nothing. It then builds a window and a GL context, retrying once with the legacy
 * profile when a 3.2 core context is refused, makes the context current and loads GL through SDL's
 * lookup. destroy() releases the context, then the window, then the video subsystem; it runs on
 * every failure path and at the start of create(), so a surface can be created again.
 * contextRefused separates failures of the context, or of making it current, from failures of the
 * video or the window.
 */
#include "platform/linux/SdlWindowSurface.h"

#include <SDL.h>

#include <cstdlib>

#include "core/Log.h"
#include "gl/GLFunctions.h"

namespace {

// Adapter that lets gl.load resolve each GL entry point by name through SDL.
void* sdlProcAddress(const char* name) { return SDL_GL_GetProcAddress(name); }

void setAttributes(HostSurface::Profile profile) {
    // Reset first so the version, profile mask and flags of a refused core attempt do not carry
    // into the legacy retry; only Core32 asks for a version, so Legacy takes SDL's defaults.
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, 0);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, 0);
    if (profile == HostSurface::Core32) {
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 2);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, SDL_GL_CONTEXT_FORWARD_COMPATIBLE_FLAG);
    }
}

}  // namespace

bool SdlWindowSurface::displayNamed() {
    const char* x = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    // A variable that is set but empty counts as unset.
    return (x && *x) || (wayland && *wayland);
}

bool SdlWindowSurface::isOffscreenDriver(const char* driver) {
    return !driver || SDL_strcasecmp(driver, "offscreen") == 0 || SDL_strcasecmp(driver, "dummy") == 0 ||
           SDL_strcasecmp(driver, "evdev") == 0;
}

bool SdlWindowSurface::create(Profile wanted, int width, int height, bool fullscreen, const char* title) {
    // destroy first, so a second create releases the earlier window, context and subsystem;
    // contextRefused is cleared so noContext describes only this attempt.
    destroy();
    contextRefused = false;
    // The host handles SIGINT and SIGTERM itself.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        logError("SdlWindowSurface: no video (%s)", SDL_GetError());
        return false;
    }
    videoStarted = true;
    // Without a reachable display SDL may fall back to a driver that shows
    // nothing (and never delivers a key): that is no window, so the host
    // runs headless instead.
    if (isOffscreenDriver(SDL_GetCurrentVideoDriver())) {
        logError("SdlWindowSurface: SDL chose the video driver \"%s\", which shows nothing",
                 SDL_GetCurrentVideoDriver());
        destroy();
        return false;
    }
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    made = wanted;
    // At most two passes. A refused Core32 context destroys its window and retries as Legacy with
    // a new window, so the new attributes apply; a refused Legacy stops after one pass. For
    // example, wanted = Core32 is refused, made becomes Legacy, and if that succeeds profile()
    // reports Legacy.
    for (int attempt = 0; attempt < 2 && !context; ++attempt) {
        setAttributes(made);
        window = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height, flags);
        if (!window) {
            logError("SdlWindowSurface: no window (%s)", SDL_GetError());
            destroy();
            return false;
        }
        context = SDL_GL_CreateContext(window);
        if (context) break;
        logError("No OpenGL pixel format");
        SDL_DestroyWindow(window);
        window = nullptr;
        if (made != Core32) break;
        made = Legacy;
    }
    if (!context) {
        contextRefused = true;
        destroy();
        return false;
    }
    // GL can only be loaded with a current context, hence this order; either failure counts as a
    // refused context.
    if (SDL_GL_MakeCurrent(window, context) != 0 || !gl.load(&sdlProcAddress)) {
        logError("SdlWindowSurface: the context cannot be made current (%s)", SDL_GetError());
        contextRefused = true;
        destroy();
        return false;
    }
    return true;
}

void SdlWindowSurface::destroy() {
    if (context) {
        SDL_GL_MakeCurrent(window, nullptr);
        SDL_GL_DeleteContext(context);
        context = nullptr;
    }
    if (window) {
        SDL_DestroyWindow(window);
        window = nullptr;
    }
    if (videoStarted) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        SDL_Quit();
        videoStarted = false;
    }
}

bool SdlWindowSurface::setSwapInterval(int interval) { return SDL_GL_SetSwapInterval(interval) == 0; }

double SdlWindowSurface::refreshRateHz() {
    SDL_DisplayMode mode;
    // Without a window the first display is asked; 0.0 means the rate could not be read.
    int display = window ? SDL_GetWindowDisplayIndex(window) : 0;
    if (display < 0 || SDL_GetCurrentDisplayMode(display, &mode) != 0) return 0.0;
    return double(mode.refresh_rate);
}

void SdlWindowSurface::bindScreen() { gl.BindFramebuffer(GL_FRAMEBUFFER, 0); }

void SdlWindowSurface::present() { SDL_GL_SwapWindow(window); }

void SdlWindowSurface::drawableSize(int& w, int& h) { SDL_GL_GetDrawableSize(window, &w, &h); }

void SdlWindowSurface::windowSize(int& w, int& h) { SDL_GetWindowSize(window, &w, &h); }

float SdlWindowSurface::scale() {
    int ww = 0, wh = 0, dw = 0, dh = 0;
    windowSize(ww, wh);
    drawableSize(dw, dh);
    // Drawable pixels per window point, e.g. 1600 drawable over 800 window wide gives 2.0; 1.0
    // when the window width reads as zero.
    return ww > 0 ? float(dw) / float(ww) : 1.0f;
}

unsigned SdlWindowSurface::windowId() const { return window ? SDL_GetWindowID(window) : 0; }
