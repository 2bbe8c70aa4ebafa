#pragma once
// Optional capability: draws the object into the shadow map being rendered.
// Objects are never deleted through this interface.
class RenderInfo;

class IShadowCaster {
public:
    virtual void renderShadow(RenderInfo& info) = 0;

protected:
    ~IShadowCaster() {}
};
