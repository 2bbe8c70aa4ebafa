#pragma once
// KoruvantUniverse: the one door of the host into the benchmark. The host
// creates it on its System (after registering its text renderer), loads the
// interface and the world from the package "main", then for every display
// tick calls render() and update(dt); it passes on resizes, pointer events,
// keys, events and the frames its pacing dropped, and deletes the universe
// when it closes. Every call comes on the main thread with the GL context
// current; the universe draws into whatever framebuffer is bound. When a
// run has a result, the universe stores it and tells the host through the
// result listener.
#include <functional>
#include <vector>

#include "String"

class System;

// What a host hears of a run that has a result.
struct RunResult {
    // The score, "MAJOR-MINOR".
    String score;
    // The frames dropped in each sub-level the run played, in the order
    // played: the sub-level as a score ("1-4") and its dropped frames.
    struct SubLevel {
        String level;
        int droppedFrames = 0;
    };
    std::vector<SubLevel> subLevels;
};

class KoruvantUniverse {
public:
    // Called on the main thread, from within update(), with a run's result
    // once its score is stored as "score_last" (a negative result is no
    // score and calls nothing).
    typedef std::function<void(const RunResult& result)> ResultListener;
    // What keeps a level just made from reaching its result: nothing; no
    // script to play; an element of the level document that failed (a
    // graphics document it pulls in dropped whole); a script that the
    // heads-up display's replay finds never reaching a game over. And what
    // ended a run without one: a game over before any sub-level started,
    // whose result is no score.
    enum class LevelFault { None, NoScript, ElementFailed, NoGameOver, NoScore };
    // Called on the main thread, from within update(): with -1 when a level
    // is made, with what keeps it from its result (LevelFault::None when
    // nothing does), with the sub-level's number (and None) each time the
    // level starts one, and with -1 and NoScore at a result that is no
    // score.
    typedef std::function<void(int subLevel, LevelFault fault)> LevelListener;

    // A new universe that owns system (deleted last, by the universe's
    // destructor). The GL context must be current.
    static KoruvantUniverse* create(System* system);

    virtual ~KoruvantUniverse() {}
    // Mounts the package file as "common" and "ui" and loads the interface.
    virtual void loadInterface(const char* packagePath) = 0;
    // Mounts the package file as "world" and makes it the current package;
    // the level itself is made when the interface asks for it.
    virtual void loadWorld(const char* packagePath) = 0;
    // Advances by dt seconds.
    virtual void update(float dt) = 0;
    // The drawable's size in pixels and the display scale.
    virtual void resize(int width, int height, float scale) = 0;
    // Draws one frame.
    virtual void render() = 0;
    // Frames the host's pacing dropped; they reach the level during a run.
    virtual void reportFrameDrops(int count) = 0;
    // Pointer event in pixels, origin at the lower left; phase 0 down, 1
    // up, 2 drag. value and touchId are passed through (the host gives 1
    // and 0).
    virtual void touch(int phase, int value, int touchId, float x, float y) = 0;
    // A named key went up (up true) or down.
    virtual void key(bool up, const char* name) = 0;
    // Posts a message written as text ("name,value,...") on the interface's
    // board, and on the level's too when toWorld.
    virtual void postEvent(const char* text, bool toWorld) = 0;
    // Replaces the result listener (an empty one: nobody is told).
    virtual void setResultListener(ResultListener listener) = 0;
    // Replaces the level listener (an empty one: nobody is told).
    virtual void setLevelListener(LevelListener) {}
    // The time the universe has stepped since it was made: each frame's
    // step counts, cut at the step clamp (a process stopped for minutes
    // adds one clamped step), before the speed factors, and also while the
    // level's clock is stopped. A headless host measures its stall bound
    // on it.
    virtual double steppedSeconds() const { return 0.0; }
};
