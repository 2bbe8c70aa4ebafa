#pragma once
// Optional capability: draws the object into the deferred shading buffers.
// Objects are never deleted through this interface.
class RenderInfo;

class IDeferredRenderer {
public:
    // One channel at a time, for GL without multiple render targets.
    virtual void renderDeferredChannel(RenderInfo& info, int channel) = 0;
    // Every channel at once (multiple render targets).
    virtual void renderDeferred(RenderInfo& info) = 0;

protected:
    ~IDeferredRenderer() {}
};
