#pragma once
// RenderProxy: files a piece of drawing code as a graphics object. It
// carries a name, a position and a descriptor, and forwards both its render
// and its glare render to one function, telling it which of the two it is.
// An object that is not itself filed for a list (the forest) uses one to
// have part of its drawing done in the depth-ordered list at its position.
#include <functional>

#include "String"
#include "Vec3f"
#include "graphics/GraphicsInfo.h"
#include "graphics/GraphicsObject.h"
#include "graphics/IGlareRenderer.h"

class RenderProxy : public GraphicsObject, public IGlareRenderer {
public:
    typedef std::function<void(const RenderInfo&, bool glarePass)> RenderFunction;

    RenderProxy() {}
    ~RenderProxy() override {}

    // renderFunction (info, false); nothing while no function is set.
    void render(RenderInfo& info) override;
    // Reads the "name" attribute.
    int initialize(System* system, GLContext* context, GraphicsEngine* engine, TreeVisitor& visitor,
                   bool flag) override;

    // renderFunction (info, true); nothing while no function is set.
    void renderGlare(RenderInfo& info) override;
    void setGlareColor(const Vec3f& color) override { glareColor = color; }
    const Vec3f* getGlareColor() override { return &glareColor; }

    RenderProxy& setRenderFunction(const RenderFunction& function);
    RenderProxy& setPosition(const Vec3f& p);
    // Files the proxy into the depth-ordered list when it is added.
    RenderProxy& setDepthSorted(bool sorted);
    void setName(const String& text) { name = text; }

    RenderFunction renderFunction;
    Vec3f glareColor;
};
