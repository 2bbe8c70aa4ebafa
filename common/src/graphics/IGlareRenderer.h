#pragma once
// Optional capability: draws the object's glowing parts into the glare
// buffer. Effects find the object by name and test for this interface.
struct Vec3f;
class RenderInfo;

class IGlareRenderer {
public:
    virtual ~IGlareRenderer() {}
    virtual void renderGlare(RenderInfo& info) = 0;
    virtual void setGlareColor(const Vec3f& color) = 0;
    virtual const Vec3f* getGlareColor() = 0;
};
