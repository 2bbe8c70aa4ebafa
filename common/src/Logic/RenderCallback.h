#pragma once
// An object called around the drawing of every frame without being drawn
// itself: renderCallback with pass 0 (PreRender), 1 (Render, after the
// overlays and before the screen list) and 2 (Post), in registration order.
//
// The interface sits in the logic layer because logic objects count frames
// with it (MsgForwarder); the graphics engine calls it and keeps the list
// through RenderCallbackHost.
#include "RefPtr"

class RenderInfo;
class GraphicsEngine;

class RenderCallback {
public:
    virtual ~RenderCallback();
    // The screen size changed; info already holds the new size. The shared
    // default does nothing.
    virtual void resizeCallback(RenderInfo& info);
    virtual void renderCallback(int pass, RenderInfo& info) = 0;
};

// The side of a graphics engine that logic objects may reach: its list of
// render callbacks. The graphics engine implements it; a logic object handed
// the engine's pointer in deSerialize finds this side with of(), so the logic
// layer needs none of the graphics layer's headers.
class RenderCallbackHost {
public:
    // The host of an engine that is alive; null for null or unknown engines.
    static RenderCallbackHost* of(GraphicsEngine* engine);

    // Appends the callback to the list; releasing the token removes it.
    virtual RegTokenRet addRenderCallback(RenderCallback* callback) = 0;

    RenderCallbackHost(const RenderCallbackHost&) = delete;
    RenderCallbackHost& operator=(const RenderCallbackHost&) = delete;

protected:
    // Files the host under its engine's pointer until it is destroyed.
    explicit RenderCallbackHost(GraphicsEngine* engine);
    virtual ~RenderCallbackHost();

private:
    GraphicsEngine* engine;
    RenderCallbackHost* next;
};
