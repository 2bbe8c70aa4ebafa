/*
 * Runs the HUD player bar: a nine-patch frame holding a row of buttons read from Button children,
 * with an info bubble above it. The bubble's text is drawn by PlayerLabel from monoalphabet.png
 * inside a second nine patch. handleTouch and release choose the current button, set its state to
 * 1 and pick an action. That action fires at once, or it is kept as pendingAction until the bubble
 * starts fading for onFadeOut buttons. render moves state 1 to 2 when it builds the label, and to
 * 3 when the fade-out begins. animate advances the clock, fires the pending action in state 3 and
 * brings back the pause bubble while paused. layout must run before render, since it sets the
 * sizes, the frames and the quad map.
 */
#include "DashPlayer.h"

#include <cfloat>
#include <cmath>

#include "core/Log.h"
#include "core/TreeVisitor.h"
#include "gl/GLContext.h"
#include "graphics/RenderInfo.h"

namespace {

const String kPause("pause");
const String kPlay("play");
const String kNext("next");
const String kPrevious("previous");
const String kPlaybackFast("playbackFast");
const String kPlaybackNormal("playbackNormal");
const String kPaused("paused");
const String kStar("star");
const String kOnUp("onUp");
const String kOnFadeOut("onFadeOut");
const String kOnDownUp("onDownUp");

// Smoothstep of x between a and b: 0 before a, 1 after b and 0.5 at the midpoint. a must differ
// from b.
double smooth(double a, double b, double x) {
    double t = (x - a) / (b - a);
    t = t < 0.0 ? 0.0 : t > 1.0 ? 1.0 : t;
    return t * t * (3.0 - 2.0 * t);
}

}  // namespace

PlayerLabel::PlayerLabel(System* system, GLContext* glContext) : context(glContext) {
    // Without a GL context the label has no sheet and no program.
    if (!glContext) return;
    sheet = glContext->loadTexture(system, String("monoalphabet.png"), kHudTextureFlags, String());
    program = DashText::makeTextProgram(system, glContext, String("DashBoardInfo"), true);
}

void PlayerLabel::setText(RenderInfo& info, const String& line) {
    Vec2f viewport(info.aspectFactors()[0], info.aspectFactors()[1]);
    // A negative spacing draws the letters closer than their cell width.
    const float spacing = -0.1f;
    float width = DashText::fittedCharWidth(line, charWidth, spacing, DashText::kScreenLineWidth);
    text = RefPtr<DashText>(
        new DashText(sheet, program, RefPtr<UniformSet>(), line, &grid, width, spacing, 2.0f, &viewport, context));
    text->build(1);
}

void PlayerLabel::draw(RenderInfo& info, const Vec2f& origin, float opacity) {
    // The text is drawn white, with only the alpha taken from opacity.
    if (text) text->draw(info, Vec4f(1, 1, 1, opacity), Vec2f(), origin, false, false);
}

DashPlayer::DashPlayer() : infoShownAt(FLT_MAX) {}

DashPlayer::~DashPlayer() {}

int DashPlayer::deSerialize(System* system, GLContext* context, GraphicsEngine*, TreeVisitor& v, bool) {
    v.attr("name", &name)
        .attr("ninePatch", &ninePatchName)
        .attr("infoNinePatch", &infoNinePatchName)
        .attr("verticalOffset", &verticalOffset)
        .attr("width", &width)
        .attr("opacityFactor", &opacityFactor);
    // Only children named Button make buttons, kept in document order, which layout uses as the
    // bar's left-to-right order.
    if (v.enterFirstChild()) {
        while (v.next()) {
            if (!(v.name() == "Button")) continue;
            buttons.push_back(RefPtr<Button>(new Button()));
            Button* b = buttons.last().get();
            v.attr("name", &b->name)
                .attr("mode", &b->mode)
                .attr("quad", &b->quad)
                .attr("action", &b->action)
                .attr("msg", &b->msg)
                .attr("altQuad", &b->altQuad)
                .attr("altAction", &b->altAction)
                .attr("altMsg", &b->altMsg);
        }
        v.leave();
    }
    label = RefPtr<PlayerLabel>(new PlayerLabel(system, context));
    return 0;
}

void DashPlayer::layout(RenderInfo& info, HashMap<String, RefPtr<DashQuad>>& pictures,
                        HashMap<String, RefPtr<DashNinePatch>>& ninePatches) {
    float screenW = float(info.screenWidth());
    // The screen height is taken as at least 1, so the ratio never divides by zero.
    float screenH = float(info.screenHeight() > 0 ? info.screenHeight() : 1);
    float ratio = screenW / screenH;
    int n = int(buttons.size());
    // marginY equals margin in pixels. The clip-unit y value is larger by the width/height ratio.
    marginY = margin * ratio;
    quads = pictures;
    // Without buttons only the frame is laid out.
    if (n > 0) {
        // The bar's width minus n + 1 margins is shared by n buttons. With width 0.8, margin 0.02
        // and 4 buttons, each is 0.175 wide and, on 16:9, 0.311 tall, which is square in pixels.
        buttonWidth = (width - float(n + 1) * margin) / float(n);
        buttonHeight = buttonWidth * ratio;
    } else {
        buttonWidth = 0.0f;
        buttonHeight = 0.0f;
    }
    barHeight = 2.0f * marginY + buttonHeight;
    // Both frames are looked up again by name on every layout. A missing one is logged and left
    // null. The info frame is built later, in render, once its text is known.
    frame.reset();
    infoFrame.reset();
    if (auto* e = ninePatches.find(ninePatchName)) frame = e->value;
    if (frame)
        frame->build(info, width, barHeight);
    else
        logError("DashPlayer is unable to find nine patch called \"%s\".", ninePatchName.c_str());
    if (auto* e = ninePatches.find(infoNinePatchName)) infoFrame = e->value;
    if (!infoFrame) logError("DashPlayer is unable to find info nine patch called \"%s\".", infoNinePatchName.c_str());
    float x = -width / 2.0f + margin;
    for (RefPtr<Button>& b : buttons) {
        b->x = x;
        // Each button's rectangle starts marginY above the bar's bottom edge. handleTouch tests
        // touches against these rectangles.
        b->y = verticalOffset - 1.0f + marginY;
        b->w = buttonWidth;
        b->h = buttonHeight;
        x += margin + buttonWidth;
    }
}

const String& DashPlayer::faceOf(const Button& b) const {
    return b.alternate() && !b.altQuad.isEmpty() ? b.altQuad : b.quad;
}

void DashPlayer::render(RenderInfo& info, float opacity) {
    float f = opacityFactor;
    bubbleFrameAlpha = 0.0f;
    bubbleTextAlpha = 0.0f;
    // On the first render after a press, the bubble's start time is recorded, the label is made
    // and the state becomes 2. The info frame is sized to the text plus padding, and that padding
    // is also equal in pixels on both axes.
    if (current && current->state == 1) {
        infoShownAt = time;
        if (label) label->setText(info, infoText);
        current->state = 2;
        if (infoFrame) {
            float screenH = float(info.screenHeight() > 0 ? info.screenHeight() : 1);
            infoPad = Vec2f(0.01f, 0.01f * float(info.screenWidth()) / screenH);
            float textW = label && label->text ? label->text->width() : 0.0f;
            float textH = label && label->text ? label->text->height() : 0.0f;
            infoFrame->build(info, textW + 0.01f, textH + infoPad.y);
        }
    }
    Vec2f base(-width / 2.0f, verticalOffset - 1.0f);
    if (frame) frame->draw(info, base, f * opacity);
    // pen.y is the buttons' top edge: base.y + marginY + buttonHeight.
    Vec2f pen(base.x + margin, base.y + barHeight - marginY);
    for (RefPtr<Button>& b : buttons) {
        const String& face = faceOf(*b);
        auto* e = quads.find(face);
        // A button whose quad is missing is logged every frame, and the pen does not advance past
        // it.
        if (!e || !e->value) {
            logError("DashPlayer cannot find quad called \"%s\"", face.c_str());
            continue;
        }
        e->value->drawScaled(info, Vec2f(18.5f * buttonWidth, 18.5f * buttonWidth), pen, f * opacity);
        pen.x += margin + buttonWidth;
    }
    // The bubble shows only in states 2 and 3.
    if (!current || (current->state != 2 && current->state != 3)) return;
    float frameWidth = infoFrame ? infoFrame->getWidth() : 0.0f;
    // The bubble sits three vertical margins above the bar and is centred on x = 0. Its frame is
    // lowered by half the padding.
    float bubbleY = base.y + barHeight + 3.0f * marginY;
    Vec2f bubbleOrigin(-frameWidth / 2.0f, bubbleY - infoPad.y / 2.0f);
    Vec2f textOrigin(0.0f, bubbleY);
    if (currentAction == kPause || currentAction == kPlaybackFast) {
        bubbleFrameAlpha = f * opacity;
        // While paused or in fast playback the bubble stays, and its text pulses with sin(7 t)
        // between 0 and the full alpha.
        bubbleTextAlpha = float(double(opacity) * (std::sin(7.0 * time) + 1.0) * double(f) * 0.5);
    } else {
        double end = infoShownAt + infoDuration;
        if (time >= end) {
            // The fade-out is over: the bubble is gone. A frame longer than
            // the bubble (a slow machine's) steps past its fade-out whole:
            // it still passes through fading out (3) once, so that an
            // action due when the fade starts fires.
            current->state = current->state == 2 ? 3 : 0;
            return;
        }
        // A repeated action skips the fade-in. Otherwise the bubble fades in over the first sixth
        // of infoDuration and fades out over the second half. With infoDuration 3, it is full from
        // 0.5 s to 1.5 s and gone at 3 s.
        double fadeIn = sameAction ? 1.0 : smooth(infoShownAt, infoShownAt + infoDuration / 6.0, time);
        double fadeOut = smooth(infoShownAt + infoDuration / 2.0, end, time);
        float a = float(fadeIn - fadeOut);
        bubbleFrameAlpha = f * opacity * a;
        bubbleTextAlpha = opacity * f * a;
        // The state becomes 3 as soon as the fade-out has begun, which is when animate fires a
        // pending onFadeOut action.
        if (fadeOut > 0.0) current->state = 3;
    }
    if (infoFrame) infoFrame->draw(info, bubbleOrigin, bubbleFrameAlpha);
    if (label) label->draw(info, textOrigin, bubbleTextAlpha);
}

void DashPlayer::animate(float dt) {
    // A zero or negative step is taken as 1/60 s.
    double step = dt > 0.0f ? double(dt) : 1.0 / 60.0;
    // In fast playback the bubble clock runs at one eighth of the speed.
    time += step * (currentAction == kPlaybackFast ? 0.125 : 1.0);
    if (current && current->state == 3) {
        // The pending action fires once, when the fade-out starts.
        if (current->mode == kOnFadeOut && pendingAction) {
            // The action is moved out and cleared before the call, so one that fire stores through
            // release is not wiped.
            ActionFn fire = std::move(pendingAction);
            pendingAction = nullptr;
            fire(currentAction, targetLevel);
        }
        // While paused, any bubble that starts fading is replaced at once by the pause button's
        // bubble.
        restorePauseBubble();
    }
}

void DashPlayer::restorePauseBubble() {
    if (!paused) return;
    for (RefPtr<Button>& b : buttons) {
        if (!(b->action == kPause)) continue;
        current = b.get();
        currentAction = b->action;
        infoText = b->msg;
        time = 0.0;
        // State 1 makes the next render rebuild the label and restart the bubble at the reset
        // time.
        b->state = 1;
        return;
    }
}

void DashPlayer::release(Button& b, int level, const ActionFn& fire) {
    // The alternate action, message and quad are used only when alternate() holds and that field
    // is non-empty.
    const String& act = b.alternate() && !b.altAction.isEmpty() ? b.altAction : b.action;
    bool skip = act == kNext || act == kPrevious;
    sameAction = act == currentAction;
    if (!skip) infoText = b.alternate() && !b.altMsg.isEmpty() ? b.altMsg : b.msg;
    if (skip) {
        // For a skip, sameAction holds when the previous action was also a skip, so consecutive
        // skips do not fade in again.
        sameAction = currentAction == kNext || currentAction == kPrevious;
        int target;
        // Levels count in hundreds. With no target yet and level 250, next gives 300 and previous
        // gives 200. From level 300, previous gives 200. Once a target is set, each skip moves it
        // by 100.
        if (targetLevel <= 0) {
            if (act == kNext)
                target = (level + 100) / 100 * 100;
            else
                target = level % 100 > 0 ? level / 100 * 100 : (level - 100) / 100 * 100;
        } else {
            target = act == kNext ? targetLevel + 100 : targetLevel - 100;
        }
        // Level 1 at least, also when no level is known (a maximum of -100):
        // a skip never names a level below the first.
        if (target > maxLevel) target = maxLevel;
        if (target < 100) target = 100;
        targetLevel = target;
        infoText = String::format("Level %d", targetLevel / 100);
    }
    ++b.toggle;
    current = &b;
    b.state = 1;
    String fired(act);
    currentAction = fired;
    // Pause sets paused and restarts the bubble clock. Play clears paused.
    if (fired == kPause) {
        paused = true;
        time = 0.0;
    }
    if (fired == kPlay) paused = false;
    // onUp fires now with targetLevel, the last skip target, rather than the touch level. Other
    // modes keep the action for animate.
    if (b.mode == kOnUp) {
        if (fire) fire(fired, targetLevel);
    } else {
        pendingAction = fire;
    }
}

// Phase 0 is handled as a press and phase 1 as a release.
void DashPlayer::handleTouch(int level, int phase, const ActionFn& fire, float x, float y) {
    // A held down-up button (pressed: chosen or showing its bubble) takes the
    // release wherever it lands, also off the button. Once released it is
    // not held: fading (3) or, its bubble gone, idle (0), it lets every
    // later release reach the button under it.
    bool held = current && current->mode == kOnDownUp && (current->state == 1 || current->state == 2);
    if (phase == 1 && held) {
        current->state = 3;
        currentAction = current->altAction;
        if (fire) fire(currentAction, level);
        if (currentAction == kPlaybackNormal) restorePauseBubble();
        return;
    }
    for (RefPtr<Button>& b : buttons) {
        // The hit test is strict, so a touch exactly on a button's edge hits nothing.
        if (!(x > b->x && x < b->x + b->w && y > b->y && y < b->y + b->h)) continue;
        if (phase == 1 && (b->mode == kOnUp || b->mode == kOnFadeOut)) {
            release(*b, level, fire);
        } else if (b->mode == kOnDownUp && phase == 0) {
            current = b.get();
            b->state = 1;
            currentAction = b->action;
            infoText = b->msg;
            time = 0.0;
            if (fire) fire(b->action, level);
        } else if (b->mode == kOnDownUp && phase == 1) {
            current = b.get();
            b->state = 3;
            currentAction = b->altAction;
            if (fire) fire(b->altAction, level);
            // This case only changes the bubble's action name while paused.
            if (currentAction == kPlaybackNormal && paused) currentAction = kPaused;
        }
    }
}

// Star buttons get toggle 0 when vulnerable and 1 otherwise.
void DashPlayer::setStar(bool vulnerable) {
    for (RefPtr<Button>& b : buttons)
        if (b->action == kStar) b->toggle = vulnerable ? 0 : 1;
}
