#pragma once
// DeferredEngine: the deferred-shading pass. While it is set on a graphics
// engine (setDeferredEngine, from its own animate) its render draws the
// opaque scene through its own buffers in place of the engine's opaque
// list. The render effects build it on this base.
#include "graphics/Animatable.h"
#include "graphics/GraphicsBase.h"
#include "graphics/RenderCallback.h"

class DeferredEngine : public GraphicsBase, public RenderCallback, public Animatable {
public:
    ~DeferredEngine() override {}
};
