/*
 * Keeps a vertical offset for the target QuadGraphics, writes it to the target's scrollOffset, and
 * moves it with a delta timer whose step runs while a drag, a coast or a settle is under way.
 * Messages, touches on the input quad and layout callbacks each call refresh first, so the bounds
 * always match the current layout. handleTouch only records the finger; step turns it into the
 * offset with a rubber band, coasting and a spring back to a bound or a snapped item, and stops
 * the timer once the motion settles.
 */
#include "ui/PageScroller.h"

#include <cmath>

#include "Logic/LogicEngine.h"
#include "core/Log.h"
#include "core/TreeVisitor.h"
#include "graphics/GraphicsEngine.h"
#include "graphics/LayoutManager.h"
#include "graphics/QuadGraphics.h"
#include "ui/TouchMessage.h"

PageScroller::~PageScroller() {
    if (timer) timer->stop();
    tokens.clear();
}

int PageScroller::deSerialize(System*, GraphicsEngine* engine, PhysicsEngine*, LogicEngine* logic, TreeVisitor& v,
                              bool loadOnly) {
    v.attr("name", &name)
        .attr("on", &onMessage)
        .attr("off", &offMessage)
        .attr("txrefresh", &txRefresh)
        .attr("pan", &pan)
        .attr("autoscroll", &autoscroll)
        .attr("scrollwhenallvisible", &scrollWhenAllVisible)
        .attr("centerFocus", &centerFocus)
        .attr("debug", &debug)
        .attr("margin", &margin)
        .attr("snap", &snap);
    // With loadOnly only the attributes are read: nothing is observed, looked up or added to the
    // logic engine.
    if (loadOnly) return 0;

    board = logic->getMessageBoard();
    tokens.push_back(
        board->observe(onMessage, new MessageMethodCallback<PageScroller>(this, &PageScroller::onActivate)));
    tokens.push_back(
        board->observe(offMessage, new MessageMethodCallback<PageScroller>(this, &PageScroller::onDeactivate)));
    timer = RefPtr<TimerDelta0<PageScroller>>(new TimerDelta0<PageScroller>(logic, this, &PageScroller::step));
    timer->interval = 0.0f;
    timer->duration = -1.0;

    String inputText, managerName, targetText;
    v.attr("input", &inputText).attr("layoutManager", &managerName).attr("target", &targetText);

    Vector<String> pieces;
    inputText.split(':', pieces);
    if (pieces.size() > 0) inputName = pieces[0];
    if (pieces.size() > 1) inputQuadName = pieces[1];
    GraphicsBase* found = engine && !inputName.isEmpty() ? engine->findGraphics(inputName) : nullptr;
    input = dynamic_cast<QuadGraphics*>(found);
    if (input)
        tokens.push_back(input->addScreenGraphicsHandler(this));
    else if (found)
        logError("PageScroller[%s] input \"%s\" is not a QuadGraphics", name.c_str(), inputName.c_str());
    else
        logError("PageScroller cannot find input \"%s\"", inputName.c_str());

    if (!managerName.isEmpty()) {
        LogicBase* l = logic->find(managerName);
        layoutManager = dynamic_cast<LayoutManager*>(l);
        if (l && !layoutManager)
            logError("PageScroller[%s] layoutManager \"%s\" is not a LayoutManager", name.c_str(), managerName.c_str());
        PageScroller* self = this;
        // Layout callbacks for the input quad re-measure and apply a pending scrollToItem.
        if (layoutManager)
            tokens.push_back(
                layoutManager->addLayoutCallback(inputQuadName, [self](Vec2f p, Vec2f s) { self->onLayout(p, s); }));
    }

    pieces.clear();
    targetText.split(':', pieces);
    if (pieces.size() > 0) targetName = pieces[0];
    if (pieces.size() > 1) targetOutletName = pieces[1];
    found = engine && !targetName.isEmpty() ? engine->findGraphics(targetName) : nullptr;
    target = dynamic_cast<QuadGraphics*>(found);
    if (found && !target)
        logError("PageScroller[%s] target \"%s\" is not a QuadGraphics", name.c_str(), targetName.c_str());
    else if (!target)
        logError("PageScroller cannot find target \"%s\"", targetName.c_str());
    // Only a target text without an outlet part counts as whole; the bounds then ignore the view's
    // top.
    wholeTarget = pieces.size() == 1;

    tokens.push_back(
        board->observe("input:touch", new MessageMethodCallback<PageScroller>(this, &PageScroller::onInputTouch)));
    tokens.push_back(
        board->observe("camera:aspect", new MessageMethodCallback<PageScroller>(this, &PageScroller::onCameraAspect)));

    // activate measures, places and writes the first offset; the scroller then waits inactive for
    // the on message.
    activate();
    active = false;
    if (name.isEmpty()) name = targetName;
    logic->add(this);
    return 0;
}

float PageScroller::clampToBounds(float v) const {
    // The lower bound is tested first, so if minOffset exceeds maxOffset every value becomes
    // minOffset.
    if (minOffset > v) return minOffset;
    return maxOffset < v ? maxOffset : v;
}

void PageScroller::writeOffset() {
    if (!target) return;
    // A horizontal scroll of the target is always reset to 0.
    target->scrollOffset = Vec2f(0.0f, offset);
}

void PageScroller::startTimer() {
    if (timer) timer->start();
}

void PageScroller::stopTimer() {
    if (timer) timer->stop();
}

void PageScroller::refresh() {
    if (!isComplete()) return;
    Vec2f viewPosition, viewSize;
    if (!input->findOutlet(inputQuadName, viewPosition, viewSize)) viewPosition = viewSize = Vec2f(0.0f, 0.0f);
    viewTop = viewPosition.y;
    float viewHeight = viewSize.y;
    float half = 0.5f * viewHeight;

    // The first and last quads that take part in scrolling (walked in
    // place: this runs at every step).
    const QuadGraphics::Quad* first = nullptr;
    const QuadGraphics::Quad* last = nullptr;
    for (const RefPtr<QuadGraphics::Quad>& q : target->quads) {
        // Floating quads and quads with no laid-out height neither bound the content nor set the
        // item size.
        if (q->floating || !(q->layoutResult.rect.size.y > 0.0f)) continue;
        if (!first) first = q.get();
        last = q.get();
    }
    float content = 0.0f;
    if (!targetOutletName.isEmpty()) {
        Vec2f p, s;
        // A missing outlet measures as the view height; itemSize keeps its last value in this
        // branch.
        content = target->findOutlet(targetOutletName, p, s) ? s.y : viewHeight;
    } else if (first && last) {
        content =
            last->layoutResult.rect.position.y + last->layoutResult.rect.size.y - first->layoutResult.rect.position.y;
        itemSize = first->layoutResult.rect.size.y;
    }
    overflow = content > viewHeight;
    float m = margin * itemSize;
    // Centred bounds put the first item's centre at the view's centre (less the margin) and the
    // last item's likewise: view height 1, top 0, first and last 0.2 high, content 2, no margin
    // give max 0.4 and min -1.4.
    if (centerFocus && first && last) {
        float top = wholeTarget ? 0.0f : viewTop;
        maxOffset = half + top - 0.5f * first->layoutResult.rect.size.y - m;
        minOffset = maxOffset + m - content + last->layoutResult.rect.size.y;
    } else {
        // Content 2, view 1 and margin 0.1 give min -1.1 and max 0.1 plus the view top; content
        // that fits gets min equal to the margin.
        float t = content - (viewHeight - m);
        minOffset = t > 0.0f ? -t : m;
        maxOffset = m + (wholeTarget ? 0.0f : viewTop);
    }
}

void PageScroller::activate() {
    if (!isComplete()) return;
    refresh();
    if (autoscroll) {
        // Autoscroll restarts from 0 each time and coasts towards negative offsets until a bound
        // ends the coast.
        offset = 0.0f;
        velocity = -autoscrollSpeed;
        coasting = true;
        startTimer();
    } else {
        // The first activation starts at the view top; later ones resume from the offset last
        // written to the target.
        if (positioned) {
            offset = target->scrollOffset.y;
        } else {
            offset = viewTop;
            positioned = true;
        }
        offset = clampToBounds(offset);
    }
    writeOffset();
    active = true;
}

void PageScroller::deactivate() {
    active = false;
    activeTouch = -1;
    stopTimer();
    velocity = 0.0f;
}

void PageScroller::onCameraAspect(const Message*) {
    if (!isComplete()) return;
    refresh();
    offset = clampToBounds(offset);
    if (active) writeOffset();
}

void PageScroller::onInputTouch(const Message* m) {
    // Touches reach the input graphics' own handling only while active and with the target
    // visible.
    if (!isComplete() || !active || !target->isVisible()) return;
    TouchEvent e = TouchEvent::read(m->value);
    const Vec2f none(0.0f, 0.0f);
    const String empty;
    input->handleTouch(e.phase, e.pointerId, e.value, &none, &empty, e.x, e.y, 1, 0);
}

int PageScroller::handleTouch(int phase, int pointerId, int, const Vec2f*, const String* hitName, float, float y, int,
                              int) {
    if (!isComplete() || !active || !hitName || *hitName != inputQuadName) return NotHandled;
    if (activeTouch != -1 && activeTouch != pointerId) return NotHandled;
    switch (phase) {
        case 0:
            if (!(scrollWhenAllVisible && overflow)) {
                activeTouch = pointerId;
                coasting = false;
                dragging = true;
                touchStartY = y;
                dragStartOffset = offset;
                stopTimer();
                dragVelocity = 0.0f;
                refreshArmed = true;
            }
            // Any touch down cancels a pending scrollToItem.
            pendingItem = -1;
            break;
        case 1:
        // Release ends the drag; the measured drag velocity carries into the settling in step, and
        // boundHits counts afresh.
        case 3:
            dragging = false;
            velocity = dragVelocity;
            boundHits = 0;
            activeTouch = -1;
            return Handled;
        default:
            break;
    }
    if (!dragging) return Handled;
    // The offset follows the finger's travel since touch down: start offset 0.1 and y moving from
    // 0.5 to 0.3 give 0.3 + 0.1 - 0.5 = -0.1.
    dragOffset = y + dragStartOffset - touchStartY;
    if (timer && !timer->isRegistered()) startTimer();
    return Capture;
}

void PageScroller::step(float, float dt) {
    if (!isComplete()) return;
    refresh();
    // delta is how far the offset moved since the last step; while dragging it yields dragVelocity
    // per second.
    float delta = offset - previousOffset;
    previousOffset = offset;
    bool hit = false;
    bool settle = true;
    if (dragging) {
        if (dt > 0.0f && delta != 0.0f) dragVelocity = delta / dt;
        offset = dragOffset;
        // Rubber band: past a bound the content follows half the overshoot, so 0.4 past maxOffset
        // shows 0.2 past, and the release velocity points back at 0.8.
        if (offset > maxOffset) {
            float over = offset - maxOffset;
            offset = maxOffset + 0.5f * over;
            dragVelocity = -0.8f;
            coasting = false;
            // The refresh message goes at most once per touch down, when the raw pull exceeds
            // kRefreshPull.
            if (over > kRefreshPull && refreshArmed) {
                postMessageText(board, txRefresh);
                refreshArmed = false;
            }
        }
        if (minOffset > offset) {
            offset = minOffset + 0.5f * (offset - minOffset);
            dragVelocity = 0.8f;
            coasting = false;
        }
    }
    if (coasting) {
        // Leaving the bounds ends the coast and hands over to the settling below in the same step.
        if (offset > maxOffset || offset < minOffset) {
            coasting = false;
        } else {
            offset += dt * velocity;
            settle = false;
        }
    }
    if (settle && !dragging) {
        // Settling aims at the nearest bound when outside, counting the hit, else at the current
        // offset.
        if (offset < minOffset || offset > maxOffset) {
            ++boundHits;
            restOffset = offset < minOffset ? minOffset : maxOffset;
        } else {
            restOffset = offset;
        }
        // Snap needs a positive item size: the remainder by 0 is undefined.
        if (snap && boundHits == 0 && itemSize > 0.0f) {
            float r = std::fmod(offset, itemSize);
            restOffset = offset - r;
            bool moving = std::fabs(velocity) > 0.01f;
            if ((moving && velocity > 0.0f) || (!moving && r > 0.5f * itemSize)) restOffset += itemSize;
        }
        hit = boundHits != 0;
        if (restOffset != offset)
            velocity = (restOffset - offset) / 0.0005f * dt * dt + velocity;
        else
            velocity = 0.95f * velocity;
        if (velocity < -kMaxVelocity) velocity = -kMaxVelocity;
        if (velocity > kMaxVelocity) velocity = kMaxVelocity;
        offset += dt * velocity;
    }
    bool inside = minOffset < offset && offset < maxOffset;
    // Inside the bounds motion stops on a bound hit or below speed 0.01; outside it stops only
    // once a bound was hit.
    bool stop = inside ? (hit || std::fabs(velocity) < 0.01f) : hit;
    if (stop) {
        if (!dragging) {
            stopTimer();
            activeTouch = -1;
        }
        velocity = 0.0f;
        // While dragging the timer keeps running; a hit or a snap puts the offset exactly on its
        // rest point.
        if (hit || (!dragging && snap)) offset = restOffset;
    }
    writeOffset();
}

void PageScroller::scrollToItem(int index) {
    pendingItem = index;
    if (!overflow) return;
    // Item index sits at the top at offset -index * itemSize: index 3 with items 0.2 high gives
    // -0.6 before clamping.
    offset = clampToBounds(-(float(index) * itemSize));
    writeOffset();
}

void PageScroller::onLayout(Vec2f, Vec2f) {
    if (!isComplete()) return;
    refresh();
    // The pending item is applied again after each layout while the content overflows, until a
    // touch down clears it.
    if (pendingItem >= 0 && overflow) {
        offset = clampToBounds(-(float(pendingItem) * itemSize));
        writeOffset();
    }
}
