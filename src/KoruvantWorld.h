#pragma once
// KoruvantWorld: the running level, the benchmark scene itself. It has its
// own graphics engine (which clears its target at the start of every
// Render pass), its own logic engine "KoruvantWorld" whose board is the
// level's board, the loader that owns the level's objects, and its own
// render state. It never sees the interface: the universe carries every
// message between the two boards.
//
// Constructing it loads "scenes/testlevel.xml", section "KoruvantLevel", of
// the package "world", which must be mounted.
#include <functional>

#include "RefPtr"
#include "String"
#include "graphics/RenderInfo.h"

class GLStateImpl;
class GraphicsEngine;
class LogicBase;
class LogicEngine;
class MessageValue;
class System;
struct Message;
template <class T>
class EngineObjectLoader;

class KoruvantWorld {
public:
    KoruvantWorld(System* system, GLStateImpl* context);
    // Destroys the level's objects, then its logic and graphics engines.
    ~KoruvantWorld();
    KoruvantWorld(const KoruvantWorld&) = delete;
    KoruvantWorld& operator=(const KoruvantWorld&) = delete;

    // Animates the graphics, updates the logic by dt seconds, then gives
    // every logic object its late update.
    void update(float dt);
    // Posts name on the level's board with a copy of value's words and type.
    void post(const char* name, const MessageValue& value);
    // Observes name (exact, or a pattern with one '*') on the level's
    // board; the callback gets every delivered message. An empty name
    // registers nothing.
    RegTokenRet subscribe(const String& name, std::function<void(const Message*)> callback);
    void resize(int width, int height, float scale);
    // Pass 0, 1 or 2 of the level's graphics.
    void render(int pass);
    // Whether the level's objects hold a state machine: the script that
    // plays its sub-levels.
    bool scripted() const;
    // False when the level's dashboard replayed the script at load and it
    // never reached a game over (its run would never end).
    bool scriptEnds() const;

    // The first element of the level document that failed to make its
    // object (a graphics document pulled in by an ObjectList that was
    // dropped whole names its list), as the loader names it; empty when
    // the level loaded whole.
    String failedElement;

    GraphicsEngine* graphics;
    LogicEngine* logic;
    EngineObjectLoader<LogicBase>* loader;
    RenderInfo renderInfo;
};
