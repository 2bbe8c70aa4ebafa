/*
 * Forwards the normal and the glare render to one stored function, passing false or true for the
 * pass, and offers setters that return the proxy so calls chain.
 */
#include "graphics/RenderProxy.h"

#include "core/TreeVisitor.h"

void RenderProxy::render(RenderInfo& renderInfo) {
    if (renderFunction) renderFunction(renderInfo, false);
}

void RenderProxy::renderGlare(RenderInfo& renderInfo) {
    if (renderFunction) renderFunction(renderInfo, true);
}

// Reads only the name and returns 0.
int RenderProxy::initialize(System*, GLContext*, GraphicsEngine*, TreeVisitor& visitor, bool) {
    visitor.attr("name", &name);
    return 0;
}

RenderProxy& RenderProxy::setRenderFunction(const RenderFunction& function) {
    renderFunction = function;
    return *this;
}

RenderProxy& RenderProxy::setPosition(const Vec3f& p) {
    position = p;
    return *this;
}

RenderProxy& RenderProxy::setDepthSorted(bool sorted) {
    info.transparent = sorted;
    return *this;
}
