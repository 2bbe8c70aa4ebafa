// Touch dispatch of QuadGraphics: the whole-object notification, captured
// pointers, and hit-testing of the quads nearest first.
#include <cmath>

#include "graphics/QuadGraphics.h"

namespace {

// Handlers are offered a touch from a copy of the list taken before the
// first call, so that a handler that registers or releases a handler
// (itself included) during its call changes nothing in this dispatch; a
// handler removed meanwhile is skipped.
typedef Vector<ScreenGraphicsHandler*, 10> HandlerList;

}  // namespace

bool QuadGraphics::hits(double dx, double dy, double w, double h, float hitTolerance) {
    if (hitTolerance > 0.0f) {
        double t = double(hitTolerance) * (w < h ? w : h);
        return std::fabs(dx) < w * 0.5 + t && std::fabs(dy) < h * 0.5 + t;
    }
    // Quads narrower than a fifth of the screen in both directions take
    // touches in a rectangle twice their size.
    double f = (w < 0.2 && h < 0.2) ? 1.0 : 0.5;
    return std::fabs(dx) < w * f && std::fabs(dy) < h * f;
}

RegTokenRet QuadGraphics::addScreenGraphicsHandler(ScreenGraphicsHandler* handler) {
    handlers.push_back(handler);
    return autoRemove(this, handler, &QuadGraphics::removeScreenGraphicsHandler);
}

void QuadGraphics::removeScreenGraphicsHandler(ScreenGraphicsHandler* handler) {
    for (size_t i = 0; i < handlers.size(); ++i) {
        if (handlers[i] == handler) {
            handlers.removeAt(i);
            break;
        }
    }
    // A capture is emptied, never removed.
    if (!hasHandler(handler))
        for (auto& entry : captures)
            if (entry.value.handler == handler) entry.value = TouchCapture();
}

bool QuadGraphics::hasHandler(const ScreenGraphicsHandler* handler) const {
    for (ScreenGraphicsHandler* h : handlers)
        if (h == handler) return true;
    return false;
}

bool QuadGraphics::hasQuad(const Quad* quad) const {
    for (const RefPtr<Quad>& q : quads)
        if (q.get() == quad) return true;
    return false;
}

Vec2f QuadGraphics::quadSpace(const Quad& quad, float x, float y) const {
    if (quad.floating) return Vec2f(x, y);
    return Vec2f(x - scrollOffset.x, y - scrollOffset.y);
}

int QuadGraphics::handleTouch(int phase, int pointerId, int extra, const Vec2f*, const String* hitName, float x,
                              float y, int, int) {
    if (handlers.empty()) return NotHandled;
    if ((phase == Press || phase == Move) && (!visible || opacity < 1.0f)) return NotHandled;

    HandlerList snapshot = handlers;
    if (interactive) {
        const Vec2f none(0.0f, 0.0f);
        for (ScreenGraphicsHandler* h : snapshot)
            if (hasHandler(h)) h->handleTouch(phase, pointerId, extra, &none, &name, x, y, 1, 0);
    }

    const float ox = x - globalOffset.x;
    const float oy = y - globalOffset.y * screenAspect;

    TouchCapture& slot = captures[pointerId];
    // A capture whose handler was released or whose quad left the list is
    // dropped: the event is then hit-tested as a new touch.
    if (slot.handler && (!hasHandler(slot.handler) || !hasQuad(slot.quad))) slot = TouchCapture();
    if (slot.handler) {
        ScreenGraphicsHandler* handler = slot.handler;
        RefPtr<Quad> hold;
        for (RefPtr<Quad>& q : quads)
            if (q.get() == slot.quad) hold = q;
        const Quad& q = *hold;
        const Rect& r = q.layoutResult.rect;
        const Vec2f p = quadSpace(q, ox, oy);
        double dx = double(p.x) - (double(r.position.x) + double(r.size.x) * 0.5);
        double dy = double(p.y) - (double(r.position.y) + double(r.size.y) * 0.5);
        int inside = hits(dx, dy, r.size.x, r.size.y, q.hitTolerance) ? 1 : 0;
        if (q.opacity < 1.0f || !q.visible) inside = 0;
        const Vec2f size = r.size;
        int result = handler->handleTouch(phase, pointerId, extra, &size, &q.name, p.x - r.position.x,
                                          p.y - r.position.y, inside, 1);
        // The map may have grown during the call: look the entry up again.
        TouchCapture& after = captures[pointerId];
        if (result == Capture) return Capture;
        after = TouchCapture();
        if (result == Handled) return Handled;
    }

    if (touchDepth > 0) {
        Vector<TouchCandidate, 10> own;
        return hitTest(own, phase, pointerId, extra, hitName, ox, oy);
    }
    ++touchDepth;
    int result = hitTest(touchCandidates, phase, pointerId, extra, hitName, ox, oy);
    --touchDepth;
    return result;
}

int QuadGraphics::hitTest(Vector<TouchCandidate, 10>& candidates, int phase, int pointerId, int extra,
                          const String* hitName, float x, float y) {
    // Emptied without giving up grown storage; the quads are let go when
    // the dispatch ends.
    struct Release {
        Vector<TouchCandidate, 10>& list;
        ~Release() {
            for (TouchCandidate& c : list) c.quad.reset();
            list.resize(0);
        }
    } release{candidates};
    candidates.resize(0);
    for (size_t i = quads.size(); i-- > 0;) {
        const RefPtr<Quad>& q = quads[i];
        if (q->interactive == 0) continue;
        if ((!q->visible || q->opacity < 1.0f) && q->interactive < 2) continue;
        const Rect& r = q->layoutResult.rect;
        const Vec2f p = quadSpace(*q, x, y);
        TouchCandidate c;
        c.dx = double(p.x) - (double(r.position.x) + double(r.size.x) * 0.5);
        c.dy = double(p.y) - (double(r.position.y) + double(r.size.y) * 0.5);
        c.distance = std::sqrt(c.dx * c.dx + c.dy * c.dy);
        c.localX = p.x - r.position.x;
        c.localY = p.y - r.position.y;
        c.quad = q;
        // Sorted by distance; a later arrival goes behind equal distances,
        // so among equals the quad later in the list comes first.
        size_t at = candidates.size();
        while (at > 0 && candidates[at - 1].distance > c.distance) --at;
        candidates.insertAt(at, c);
    }

    const bool qualified = hitName && !hitName->isEmpty();
    HandlerList snapshot = handlers;
    for (size_t i = 0; i < candidates.size(); ++i) {
        // A copy: a handler's call may dispatch another touch.
        TouchCandidate c = candidates[i];
        const Quad& q = *c.quad;
        const Vec2f size = q.layoutResult.rect.size;
        if (!hits(c.dx, c.dy, size.x, size.y, q.hitTolerance)) continue;
        String qualifiedName;
        if (qualified) qualifiedName = *hitName + ":" + q.name;
        const String* offered = qualified ? &qualifiedName : &q.name;
        for (ScreenGraphicsHandler* h : snapshot) {
            if (!hasHandler(h)) continue;
            int result = h->handleTouch(phase, pointerId, extra, &size, offered, c.localX, c.localY, 1, 0);
            if (result == Handled) return Handled;
            if (result == Capture) {
                TouchCapture& slot = captures[pointerId];
                slot.handler = h;
                slot.quad = c.quad.get();
                return Capture;
            }
        }
    }
    return NotHandled;
}
