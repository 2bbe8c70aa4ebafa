/*
 * Builds the outline path from the border quads of one QuadGraphics and walks it with two
 * repeating timers, one for the tracing run and one for the sparkle-only run. deSerialize turns
 * each matching quad into a Segment whose path maps a fraction t of the piece to a point on the
 * quad's current rectangle, and keeps the segments sorted by outlineIndex. show and sparkle set
 * the shared index current to 0 and start that segment; each progress callback moves the spot
 * through step, and each done callback advances current and starts the next segment.
 */
#include "ui/OutlineAnimation.h"

#include <cmath>

#include "Logic/LogicEngine.h"
#include "Logic/MessageObserver.h"
#include "core/Log.h"
#include "core/TreeVisitor.h"
#include "graphics/GraphicsEngine.h"
#include "graphics/QuadGraphics.h"

namespace {
constexpr float kPi = 3.14159265358979323846f;
}  // namespace

OutlineAnimation::Segment::Segment(const ScreenLayout* quadLayout, float lineOffset) : layout(quadLayout) {
    const String& quadName = quadLayout->name;
    // The piece kind is the text after the last underscore of the quad name; a name without one
    // gives an empty piece, which falls to the corner branch with centre at p and start angle 0.
    long underscore = -1;
    for (size_t i = 0; i < quadName.length(); ++i)
        if (quadName.c_str()[i] == '_') underscore = long(i);
    String piece = underscore < 0 ? String() : quadName.substring(size_t(underscore) + 1, quadName.length());
    if (piece.startsWith("inv-")) {
        piece = piece.substring(4, piece.length());
        inverted = true;
    }
    // c is how far across the quad the line lies: with lineOffset 0.25 a plain piece draws at 0.75
    // of the quad's height or width, an inverted one at 0.25.
    const float c = inverted ? lineOffset : 1.0f - lineOffset;
    if (piece == "top") {
        kind = 1;
        // As t runs from 0 to 1, top moves from p.x to p.x + s.x and bottom from p.x + s.x back to
        // p.x; left and right do the same along y.
        path = [c](const Vec2f& p, const Vec2f& s, float t) { return Vec2f(p.x + t * s.x, p.y + c * s.y); };
    } else if (piece == "bottom") {
        kind = 1;
        path = [c](const Vec2f& p, const Vec2f& s, float t) {
            return Vec2f(p.x + (1.0f - t) * s.x, p.y + (1.0f - c) * s.y);
        };
    } else if (piece == "left") {
        kind = 0;
        path = [c](const Vec2f& p, const Vec2f& s, float t) { return Vec2f(p.x + c * s.x, p.y + (1.0f - t) * s.y); };
    } else if (piece == "right") {
        kind = 0;
        path = [c](const Vec2f& p, const Vec2f& s, float t) { return Vec2f(p.x + (1.0f - c) * s.x, p.y + t * s.y); };
    } else {
        // Corners are quarter arcs of radius lineOffset times the quad width around one corner of
        // the quad; tl sweeps from angle pi to 3pi/2, and any unlisted piece is centred at p
        // starting at angle 0.
        kind = 2;
        float cx = 0.0f, cy = 0.0f, a0 = 0.0f, k = kPi / 2.0f;
        if (piece == "tl") {
            cx = 1.0f;
            cy = 1.0f;
            a0 = kPi;
        } else if (piece == "tr") {
            cy = 1.0f;
            a0 = -kPi / 2.0f;
        } else if (piece == "bl") {
            cx = 1.0f;
            a0 = kPi / 2.0f;
        }
        // Inverted corners start a quarter turn later and sweep backwards: inverted tl goes from
        // 3pi/2 back to pi.
        if (inverted) {
            a0 += kPi / 2.0f;
            k = -kPi / 2.0f;
        }
        const float r = lineOffset;
        path = [cx, cy, a0, k, r](const Vec2f& p, const Vec2f& s, float t) {
            const float a = a0 + t * k, radius = r * s.x;
            return Vec2f(p.x + cx * s.x + radius * std::cos(a), p.y + cy * s.y + radius * std::sin(a));
        };
    }
}

OutlineAnimation::~OutlineAnimation() {
    // Timers are stopped first, as their callbacks point at this object.
    if (showTimer) showTimer->stop();
    if (sparkleTimer) sparkleTimer->stop();
    tokens.clear();
}

int OutlineAnimation::deSerialize(System*, GraphicsEngine* engine, LogicEngine* logic, TreeVisitor& v, bool) {
    String rxShow, rxHide, rxSparkle, segmentPrefix, sparkleText, direction;
    v.attr("name", &name).attr("duration", &duration).attr("lineOffset", &lineOffset);
    v.attr("rxShow", &rxShow).attr("rxHide", &rxHide).attr("rxSparkle", &rxSparkle);
    v.attr("segmentPrefix", &segmentPrefix).attr("sparkle", &sparkleText).attr("direction", &direction);
    // Any other direction text leaves ccw as it was.
    if (direction == "cw") ccw = false;
    if (direction == "ccw") ccw = true;

    Vector<String> prefixParts = segmentPrefix.split(':');
    if (prefixParts.size() != 2) {
        logError("OutlineAnimation[%s] segmentPrefix attribute must be in the form \"quadName:prefix\"", name.c_str());
        return -1;
    }
    const String& graphicsName = prefixParts[0];
    const String& prefix = prefixParts[1];
    quadGraphics = engine ? dynamic_cast<QuadGraphics*>(engine->findGraphics(graphicsName)) : nullptr;
    if (!quadGraphics) {
        logError("OutlineAnimation[%s] cannot find quad \"%s\"", name.c_str(), graphicsName.c_str());
        return -1;
    }
    QuadGraphics::QuadList quads = quadGraphics->quads;
    for (RefPtr<QuadGraphics::Quad>& q : quads) {
        // Only quads with a place on the border (outlineIndex other than -1) and a name starting
        // with the prefix take part.
        if (q->outlineIndex == -1 || !q->name.startsWith(prefix.c_str())) continue;
        Segment s(q.get(), lineOffset);
        s.holder = q;
        s.fxValue = engine->getVariableAccessor(graphicsName, q->name, String("fxValue"));
        // Each piece starts at fxValue 1, the same value hide writes, but only if the accessor can
        // be claimed.
        if (s.fxValue && s.fxValue->claim()) s.fxValue->write(1.0f);
        // After every segment of a lower or equal place.
        size_t lo = 0, hi = segments.size();
        // Upper-bound search, so equal outlineIndex values keep quad-list order: indices 0, 2, 2
        // and a new 2 insert at position 3.
        while (lo < hi) {
            size_t mid = (lo + hi) / 2;
            if (segments[mid].layout->outlineIndex <= q->outlineIndex)
                lo = mid + 1;
            else
                hi = mid;
        }
        segments.insertAt(lo, s);
    }

    if (!sparkleText.isEmpty()) {
        Vector<String> parts = sparkleText.split(':');
        if (parts.size() < 2) {
            logError("OutlineAnimation[%s] sparkle \"%s\" must be in the form \"graphicsName:quadName\"", name.c_str(),
                     sparkleText.c_str());
            return -1;
        }
        sparkleX = engine->getVariableAccessor(parts[0], parts[1], String("offsetX"));
        sparkleY = engine->getVariableAccessor(parts[0], parts[1], String("offsetY"));
        sparkleOpacity = engine->getVariableAccessor(parts[0], parts[1], String("opacity"));
        if (!sparkleX || !sparkleY || !sparkleOpacity) {
            logError("OutlineAnimation[%s] failed to get accessors for %s:%s", name.c_str(), parts[0].c_str(),
                     parts[1].c_str());
            return -1;
        }
    }

    // Without a logic engine no messages are observed and no timers exist, so show and sparkle
    // return at once.
    if (logic) {
        MessageBoard* board = logic->getMessageBoard();
        if (!rxShow.isEmpty())
            tokens.push_back(board->observe(rxShow, makeMessageFnCallback([this](const Message*) { show(); })));
        if (!rxHide.isEmpty())
            tokens.push_back(board->observe(rxHide, makeMessageFnCallback([this](const Message*) { hide(); })));
        if (!rxSparkle.isEmpty())
            tokens.push_back(board->observe(rxSparkle, makeMessageFnCallback([this](const Message*) { sparkle(); })));
        showTimer = RefPtr<Timer>(new RepeatingTimer0<OutlineAnimation>(logic, this, &OutlineAnimation::onShowProgress,
                                                                        &OutlineAnimation::onShowDone));
        sparkleTimer = RefPtr<Timer>(new RepeatingTimer0<OutlineAnimation>(
            logic, this, &OutlineAnimation::onSparkleProgress, &OutlineAnimation::onSparkleDone));
        showTimer->interval = 0.0f;
        sparkleTimer->interval = 0.0f;
    }
    return 0;
}

void OutlineAnimation::rectOf(const Segment& s, Vec2f& pos, Vec2f& size) {
    pos = Vec2f(0.0f, 0.0f);
    size = Vec2f(0.0f, 0.0f);
    if (quadGraphics) quadGraphics->findOutlet(s.layout->name, pos, size);
}

void OutlineAnimation::writeSparkleOpacity(float value) {
    if (sparkleOpacity && sparkleOpacity->claim()) sparkleOpacity->write(value);
}

void OutlineAnimation::show() {
    if (!showTimer) return;
    // A tracing run cancels a sparkle run, as both share current.
    sparkleTimer->stop();
    writeSparkleOpacity(1.0f);
    float sum = 0.0f;
    for (Segment& s : segments) {
        Vec2f pos, size;
        rectOf(s, pos, size);
        // Lengths come from the layout at each show: a vertical edge counts its height, a
        // horizontal edge its width, a corner its arc lineOffset * width * pi / 2.
        s.length = s.kind == 0 ? size.y : (s.kind == 1 ? size.x : lineOffset * size.x * kPi / 2.0f);
        sum += s.length;
    }
    // Pieces without a size share the run equally.
    for (Segment& s : segments)
        s.timeShare = sum > 0.0f ? s.length * duration / sum : duration / float(segments.size());
    current = 0;
    startSegment(*showTimer);
}

void OutlineAnimation::hide() {
    for (Segment& s : segments)
        if (s.fxValue && s.fxValue->claim()) s.fxValue->write(1.0f);
}

void OutlineAnimation::sparkle() {
    // A sparkle cannot start while a tracing run is going.
    if (!sparkleTimer || showTimer->isRegistered()) return;
    writeSparkleOpacity(1.0f);
    current = 0;
    startSegment(*sparkleTimer);
}

void OutlineAnimation::startSegment(Timer& timer) {
    if (current < 0 || size_t(current) >= segments.size()) {
        // Only the end of a tracing run hides the sparkle quad; a sparkle run leaves its opacity
        // at 1.
        if (&timer == showTimer.get()) writeSparkleOpacity(0.0f);
        return;
    }
    timer.duration = segments[size_t(current)].timeShare;
    timer.start();
}

void OutlineAnimation::step(float p) {
    if (current < 0 || size_t(current) >= segments.size()) return;
    Segment& s = segments[size_t(current)];
    Vec2f pos, size;
    rectOf(s, pos, size);
    // With ccw each piece is walked from end to start, while the pieces still go in outlineIndex
    // order.
    const Vec2f point = s.path(pos, size, ccw ? 1.0f - p : p);
    if (sparkleX && sparkleY && sparkleX->claim() && sparkleY->claim()) {
        sparkleX->write(point.x);
        sparkleY->write(point.y);
    }
    // fxValue falls from 1 to 0 only on a tracing run; a sparkle run moves just the spot.
    if (showTimer->isRegistered() && s.fxValue && s.fxValue->claim()) s.fxValue->write(1.0f - p);
}

void OutlineAnimation::onShowProgress(float p) { step(p); }
void OutlineAnimation::onSparkleProgress(float p) { step(p); }

void OutlineAnimation::onShowDone() {
    // Advancing past the last segment makes startSegment end the run.
    ++current;
    startSegment(*showTimer);
}

void OutlineAnimation::onSparkleDone() {
    ++current;
    startSegment(*sparkleTimer);
}
