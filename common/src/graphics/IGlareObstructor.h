#pragma once
// Optional capability: draws the object depth-only into the glare buffer so
// that it hides the glow behind it.
class RenderInfo;

class IGlareObstructor {
public:
    virtual ~IGlareObstructor() {}
    virtual void renderObstructor(RenderInfo& info) = 0;
};
