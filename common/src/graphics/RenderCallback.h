#pragma once
// An object called around the drawing of every frame without being drawn
// itself: renderCallback with pass 0 (PreRender), 1 (Render, after the
// overlays and before the screen list) and 2 (Post), in registration order.
class RenderInfo;

class RenderCallback {
public:
    virtual ~RenderCallback();
    // The screen size changed; info already holds the new size. The shared
    // default does nothing.
    virtual void resizeCallback(RenderInfo& info);
    virtual void renderCallback(int pass, RenderInfo& info) = 0;
};
