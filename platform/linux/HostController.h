#pragma once
// HostController: what the host does with the universe every frame and for
// every input event. It owns the universe; each frame tick draws the frame
// and then advances the universe by the step of the render clock (0 on the
// first frame; 1.0 s per frame while a quick start lasts). Keys are mapped
// to the universe's action names, mouse buttons to touches in drawable
// pixels with the origin at the lower left. Nothing reaches a universe that
// is not there.
#include <cstdint>

class KoruvantUniverse;

// A window point mapped to the drawable: y flipped so that the lower-left
// pixel is (0, 0), scaled by drawable / window size and truncated.
struct DrawablePoint {
    float x;
    float y;
};
DrawablePoint windowToDrawable(int x, int y, int windowWidth, int windowHeight, int drawableWidth, int drawableHeight);

class HostController {
public:
    // Seconds of render-clock time that the quick start lasts.
    static constexpr float kQuickstartSeconds = 2.0f;

    explicit HostController(bool quickstart) : quickstart(quickstart ? kQuickstartSeconds : 0.0f) {}
    ~HostController() { destroyUniverse(); }
    HostController(const HostController&) = delete;
    HostController& operator=(const HostController&) = delete;

    // Takes the universe (deleting one held before).
    void setUniverse(KoruvantUniverse* universe);
    // Deletes the universe: it stops its audio and deletes its System last.
    void destroyUniverse();
    KoruvantUniverse* universe() const { return current; }

    // One frame at the render clock's time: render, then update by the
    // step. False when there is no universe.
    bool render(uint64_t renderTimeUs);
    // A fixed step in seconds: every frame, the first one too, advances the
    // universe by exactly this much whatever the render clock says, so that
    // a run repeats frame by frame (the render clock counts in whole
    // microseconds, which 1/60 s is not). 0 steps by the render clock again.
    void setFixedStep(float seconds) { fixedStep = seconds; }
    void resize(int width, int height, float scale);
    // A key of SDL's key codes; repeats come as further downs.
    void key(bool up, int keycode);
    // Mouse, in drawable pixels with the origin at the lower left.
    void mouseDown(float x, float y);
    void mouseUp(float x, float y);
    void mouseDragged(float x, float y);
    void reportFrameDrops(int count);

    // The action name of a key, or null for a key the host drops.
    static const char* keyActionName(int keycode);

private:
    KoruvantUniverse* current = nullptr;
    uint64_t lastTime = 0;
    bool started = false;
    float fixedStep = 0.0f;
    float quickstart;
};
