/*
 * Does HostController's work for each frame and each input. It maps window points to drawable
 * pixels, draws and then steps the universe by the render clock, and hands keys, mouse touches and
 * frame drops on only while a universe is held.
 */
#include "platform/linux/HostController.h"

#include <SDL_keycode.h>

#include "KoruvantUniverse.h"

DrawablePoint windowToDrawable(int x, int y, int windowWidth, int windowHeight, int drawableWidth, int drawableHeight) {
    double sx = windowWidth > 0 ? double(drawableWidth) / double(windowWidth) : 1.0;
    double sy = windowHeight > 0 ? double(drawableHeight) / double(windowHeight) : 1.0;
    // Flips y so that the bottom window row becomes 0. For example, with an 800x600 window and a
    // 1600x1200 drawable, the point (10, 0) gives up = 599 and then (20, 1198). A window size of 0
    // scales by 1.
    int up = windowHeight - 1 - y;
    return DrawablePoint{float(int(double(x) * sx)), float(int(double(up) * sy))};
}

void HostController::setUniverse(KoruvantUniverse* universe) {
    destroyUniverse();
    current = universe;
    started = false;
}

void HostController::destroyUniverse() {
    delete current;
    current = nullptr;
}

bool HostController::render(uint64_t t) {
    if (!current) return false;
    current->render();
    // The first frame steps 0. (A flag, not lastTime 0: the render clock
    // itself starts at 0, and the second frame must step by its time.)
    if (!started) lastTime = t;
    started = true;
    // The render clock counts in microseconds: 16667 us after the last frame gives a step of
    // 0.016667 s.
    float dt = float(double(t - lastTime) / 1000000.0);
    lastTime = t;
    if (fixedStep > 0.0f) dt = fixedStep;
    // The quick start counts down by the real (or fixed) step while each frame advances the
    // universe a full second. At 60 Hz, the 2 s last about 120 frames.
    if (quickstart > 0.0f) {
        quickstart -= dt;
        dt = 1.0f;
    }
    current->update(dt);
    return true;
}

void HostController::resize(int width, int height, float scale) {
    if (current) current->resize(width, height, scale);
}

const char* HostController::keyActionName(int keycode) {
    switch (keycode) {
        case SDLK_RETURN:
        case SDLK_SPACE:
            return "PerformAction";
        case SDLK_ESCAPE:
            return "Back";
        case SDLK_LEFT:
            return "Left";
        case SDLK_RIGHT:
            return "Right";
        case SDLK_DOWN:
            return "Down";
        case SDLK_UP:
            return "Up";
        default:
            return nullptr;
    }
}

void HostController::key(bool up, int keycode) {
    const char* name = keyActionName(keycode);
    if (name && current) current->key(up, name);
}

void HostController::mouseDown(float x, float y) {
    // The three mouse calls differ only in the first argument: 0 for down, 1 for up, 2 for a drag.
    if (current) current->touch(0, 1, 0, x, y);
}

void HostController::mouseUp(float x, float y) {
    if (current) current->touch(1, 1, 0, x, y);
}

void HostController::mouseDragged(float x, float y) {
    if (current) current->touch(2, 1, 0, x, y);
}

void HostController::reportFrameDrops(int count) {
    if (current && count > 0) current->reportFrameDrops(count);
}
