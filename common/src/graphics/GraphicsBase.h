#pragma once
// GraphicsBase: the base of every drawable scene object. Objects are owned by
// whoever created them; engines and effects keep plain pointers, so an
// object must be removed from its engine (removeGraphics) before it goes.
#include "String"
#include "graphics/GraphicsInfo.h"
#include "graphics/Renderable.h"

struct Vec3f;
class System;
class GLContext;
class GraphicsEngine;
class RenderInfo;
class TreeVisitor;

class GraphicsBase : public Renderable {
public:
    ~GraphicsBase() override {}

    // Draws the object with the frame's render state into whatever target
    // is bound.
    virtual void render(RenderInfo& info) = 0;
    // The name used by findGraphics and in log lines; an empty name makes
    // the object unreachable by name.
    virtual String getName() = 0;
    // False makes the engine skip the object where it tests visibility.
    virtual bool isVisible() = 0;
    // The object's own filing descriptor.
    virtual GraphicsInfo* getInfo() = 0;
    // Called once by the loader right after creation: reads the object's
    // attributes and prepares it. 0 is success. Callers pass false for the
    // flag.
    virtual int initialize(System* system, GLContext* context, GraphicsEngine* engine, TreeVisitor& visitor,
                           bool flag) = 0;
    // Position in world units; its z orders the depth-sorted lists.
    virtual const Vec3f* getPosition() = 0;
};
