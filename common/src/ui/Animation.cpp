/*
 * Reads an animation from a document element. Each Anim child, or the element itself when it has
 * none, becomes an Anim copied from the element's own values, bound to a graphics attribute
 * through an accessor or to a named variable. Unless loadOnly, a given logic engine gets message
 * observers and a repeating timer that calls onProgress with the run's progress and onDone at its
 * end. onEvent fixes each Anim's start values, valueAt turns progress into a value, and write
 * stores it; onDone posts tx and may restart.
 */
#include "ui/Animation.h"

#include <cmath>
#include <cstdlib>

#include "Logic/LogicEngine.h"
#include "core/Log.h"
#include "core/Property.h"
#include "core/PropertyTable.h"
#include "core/TreeVisitor.h"
#include "graphics/GraphicsBase.h"
#include "graphics/GraphicsEngine.h"
#include "graphics/QuadGraphics.h"
#include "graphics/RenderInfo.h"
#include "system/System.h"
#include "ui/TargetText.h"

namespace {
// The source line the "cannot find graphics" message has always named.
constexpr int kGraphicsLogLine = 175;

bool isSymbol(const String& text, char c) { return text.length() == 1 && text.c_str()[0] == c; }

// A C strtof of the text's beginning; 0 when it begins with no number.
float leadingFloat(const String& text) { return std::strtof(text.c_str(), nullptr); }
}  // namespace

Animation::~Animation() {
    if (timer) timer->stop();
    tokens.clear();
}

// Unnamed, with events "a" and "b", the name is "anim-a-b".
String Animation::getName() {
    if (!name.isEmpty()) return name;
    String n("anim-");
    for (size_t i = 0; i < events.size(); ++i) {
        if (i) n += '-';
        n += events[i];
    }
    return n;
}

// A field is overwritten only when its attribute is present, so an Anim copied from the element's
// defaults keeps them unless its child sets its own. If from is absent and was never set, the
// attribute's current value is used at each start. If to, inc, toFloat and keyFrames are all
// missing, the target comes from the message.
void Animation::readAnim(Anim& anim, TreeVisitor& v, bool loadOnly) {
    String targetText;
    v.attr("target", &targetText);
    splitTargetText(targetText, anim.target, anim.element);
    v.attr("debug", &anim.debug).attr("attribute", &anim.attribute).attr("variable", &anim.variable);
    v.attr("ease", &anim.ease);
    String from, to, inc;
    v.attr("from", &from).attr("to", &to).attr("inc", &inc).attr("mod", &anim.mod);
    if (!from.isEmpty()) {
        anim.from = leadingFloat(from);
        anim.fromSet = true;
        anim.fromCurrent = false;
    } else if (!anim.fromSet) {
        anim.fromCurrent = true;
    }
    if (!to.isEmpty()) {
        anim.to = leadingFloat(to);
        anim.toSet = true;
        anim.toFromMessage = false;
    }
    if (!inc.isEmpty()) {
        anim.inc = leadingFloat(inc);
        anim.incSet = true;
        anim.toFromMessage = false;
    }
    // One token is pushed per call, even when toFloat is absent. deSerialize relies on the
    // defaults' call pushing the first token after its saved count.
    tokens.push_back(v.varAttr("toFloat", &anim.toFloat, loadOnly, nullptr));
    if (!anim.toFloat.isEmpty()) {
        anim.toSet = true;
        anim.toFromMessage = false;
    }
    String keyFrames, keyTimes, keys;
    v.attr("keyFrames", &keyFrames).attr("keyTimes", &keyTimes).attr("keys", &keys);
    // Frames are space-separated. "i" needs the value at load, "c" the value at each start, and
    // "w" or "h" need both the start value and the screen size, which later adds a render
    // callback.
    if (!keyFrames.isEmpty()) {
        anim.keyFrames.clear();
        for (const String& piece : keyFrames.split(' ')) {
            anim.keyFrames.push_back(piece);
            if (isSymbol(piece, 'i')) anim.usesInitial = true;
            if (isSymbol(piece, 'c')) anim.usesStartValue = true;
            if (isSymbol(piece, 'w') || isSymbol(piece, 'h')) {
                anim.usesStartValue = true;
                needsScreenSize = true;
            }
        }
    }
    // An empty attribute leaves an inherited list as it was; a present one replaces it.
    auto floats = [](const String& text, Vector<float, 10>& out) {
        if (text.isEmpty()) return;
        Vector<float> list;
        text.toFloatList(list);
        out.clear();
        for (float f : list) out.push_back(f);
    };
    floats(keyTimes, anim.keyTimes);
    floats(keys, anim.keys);
    if (!anim.toSet && !anim.incSet) anim.toFromMessage = anim.keyFrames.empty();
}

void Animation::addAnim(const RefPtr<Anim>& anim, TreeVisitor&, bool, GraphicsEngine* engine) {
    anim->graphics = engine ? engine->findGraphics(anim->target) : nullptr;
    if (anim->graphics) {
        anim->accessor = engine->getVariableAccessor(anim->target, anim->element, anim->attribute);
        if (anim->usesInitial && anim->accessor) anim->initial = anim->accessor->read();
    } else if (anim->variable.isEmpty()) {
        // The Anim is added even so, and write logs again on every frame it cannot store.
        logError("Animation[%s]:%d cannot find graphics \"%s\"", name.c_str(), kGraphicsLogLine, anim->target.c_str());
    }
    anims.push_back(anim);
}

int Animation::deSerialize(System* sys, GraphicsEngine* engine, LogicEngine* logic, TreeVisitor& v, bool loadOnly) {
    system = sys;
    logicEngine = logic;
    String event, reset, txText;
    v.attr("name", &name).attr("event", &event).attr("reset", &reset).attr("tx", &txText).attr("repeat", &repeat);
    if (!txText.isEmpty())
        for (const String& piece : txText.split(' ')) tx.push_back(piece);
    // Anims exist only when the element names an event. Without one, nothing is animated, but tx,
    // reset and repeat are still read.
    if (!event.isEmpty()) {
        String cancel;
        v.attr("rxCancel", &cancel).attr("duration", &duration);
        if (!cancel.isEmpty())
            for (const String& piece : cancel.split(' ')) rxCancel.push_back(piece);
        // The defaults' property binding ends with them, before the copies
        // are read.
        size_t defaultTokens = tokens.size();
        Anim defaults;
        readAnim(defaults, v, loadOnly);
        events.push_back(event);
        bool children = false;
        if (v.enterFirstChild()) {
            while (v.next()) {
                if (v.name() != "Anim") continue;
                children = true;
                RefPtr<Anim> anim(new Anim(defaults));
                readAnim(*anim, v, loadOnly);
                addAnim(anim, v, loadOnly, engine);
            }
            v.leave();
        }
        if (!children) {
            RefPtr<Anim> anim(new Anim(defaults));
            readAnim(*anim, v, loadOnly);
            addAnim(anim, v, loadOnly, engine);
        }
        // This token was made with a pointer into defaults, a local that ends with this block, so
        // its slot is emptied before defaults goes away.
        tokens[defaultTokens] = RefPtr<Token>();
    }
    // Start and cancel names both go to onEvent, which tells them apart by name; a name in both
    // lists restarts the run.
    if (!loadOnly && logic) {
        logic->add(this);
        MessageBoard* board = logic->getMessageBoard();
        for (const String& e : events)
            tokens.push_back(board->observe(e, new MessageMethodCallback<Animation>(this, &Animation::onEvent)));
        if (!reset.isEmpty())
            tokens.push_back(board->observe(reset, new MessageMethodCallback<Animation>(this, &Animation::onReset)));
        for (const String& c : rxCancel)
            tokens.push_back(board->observe(c, new MessageMethodCallback<Animation>(this, &Animation::onEvent)));
        timer = RefPtr<Timer>(new RepeatingTimer0<Animation>(logic, this, &Animation::onProgress, &Animation::onDone));
        if (needsScreenSize && engine) tokens.push_back(engine->addRenderCallback(this));
    }
    return 0;
}

// The screen values are set only here, in pass 0, so before the first frame keyValue may see a
// zero scale, which it checks for.
void Animation::renderCallback(int pass, RenderInfo& info) {
    if (pass != 0) return;
    screenWidth = info.screenWidth();
    screenHeight = info.screenHeight();
    screenScale = info.screenScale();
}

float Animation::keyValue(const Anim& anim, const String& text) const {
    if (isSymbol(text, 'c')) return anim.startValue;
    if (isSymbol(text, 'i')) return anim.initial;
    if (isSymbol(text, 'h')) return float(screenHeight);
    if (isSymbol(text, 'w')) {
        QuadGraphics* quads = dynamic_cast<QuadGraphics*>(anim.graphics);
        if (!quads) return float(screenWidth);
        // In the quad's layout units; a scale of 0 (before the first frame,
        // or a graphics scaled to nothing) gives 0 rather than a division
        // by zero.
        const float layoutScale = quads->getLayoutScale(screenScale);
        if (screenScale == 0.0f || layoutScale == 0.0f) return 0.0f;
        // Example: width 1280, screen scale 2, initial 40 and layout scale 0.5 give (640 - 40) /
        // 0.5 = 1200.
        return (float(screenWidth) / screenScale - anim.initial) / layoutScale;
    }
    return leadingFloat(text);
}

void Animation::buildKeyValues(Anim& anim) {
    anim.keyValues.clear();
    for (const String& k : anim.keyFrames) anim.keyValues.push_back(keyValue(anim, k));
}

// x is clamped only for "in" and "out"; "linear" and the default smoothstep use it as given. At x
// = 0.5: in gives 0.25, out 0.75, smoothstep 0.5. Any other name, including the empty one, gets
// smoothstep.
float Animation::ease(const String& n, float x) {
    const float c = x < 0.0f ? 0.0f : (x > 1.0f ? 1.0f : x);
    if (n == "linear") return x;
    if (n == "in") return c * c;
    if (n == "out") return 1.0f - (1.0f - c) * (1.0f - c);
    return x * x * (3.0f - 2.0f * x);
}

bool Animation::isEvent(const String& n) const {
    for (const String& e : events)
        if (e == n) return true;
    return false;
}

void Animation::onEvent(const Message* m) {
    if (running) {
        for (const String& c : rxCancel) {
            if (c != m->name) continue;
            // With repeat, the current run finishes and onDone does not restart it; otherwise the
            // run stops at once.
            if (repeat) {
                cancelRequested = true;
            } else {
                timer->stop();
                running = false;
            }
            break;
        }
    }
    if (!isEvent(m->name)) return;
    running = true;
    timer->interval = 0.0f;
    // Every accessor is claimed before any value is read. Then the from values are read, then the
    // start values and key values, so c, w and h reflect this start.
    for (RefPtr<Anim>& a : anims)
        if (a->accessor) a->accessor->claim();
    for (RefPtr<Anim>& a : anims)
        if (a->fromCurrent && a->accessor) a->from = a->accessor->read();
    for (RefPtr<Anim>& ref : anims) {
        Anim& a = *ref;
        if (a.usesStartValue && a.accessor) a.startValue = a.accessor->read();
        buildKeyValues(a);
        if (a.toFromMessage) {
            if (m->value.empty()) {
                logError("Animation[%s] Missing data on event %s to start %s of attr %s", name.c_str(), m->name.c_str(),
                         a.target.c_str(), a.attribute.c_str());
                a.to = 0.0f;
            } else {
                // The first message word is fixed point with 12 fraction bits: 8192 gives 2.0.
                a.to = float(m->value.words[0]) * (1.0f / 4096.0f);
            }
        }
        if (!a.toFloat.isEmpty()) a.to = leadingFloat(a.toFloat);
    }
    cancelRequested = false;
    if (duration >= 0.0f) timer->duration = duration;
    timer->start();
}

// Writes the progress-0 values without starting the timer or changing running.
void Animation::onReset(const Message*) {
    for (RefPtr<Anim>& a : anims)
        if (a->accessor) a->accessor->claim();
    for (RefPtr<Anim>& a : anims)
        if (a->fromCurrent && a->accessor) a->from = a->accessor->read();
    onProgress(0.0f);
}

float Animation::valueAt(Anim& a, float p) {
    if (!a.keyFrames.empty()) {
        // Key values are normally built at each start. This builds them when they are missing, for
        // example on a reset before the first start.
        if (a.keyValues.size() < a.keyFrames.size()) buildKeyValues(a);
        const Vector<float, 10>& v = a.keyValues;
        const size_t K = v.size();
        // A time list longer than the values reads the last value for the
        // times past them, never beyond the list.
        auto at = [&v, K](size_t i) { return v[i < K ? i : K - 1]; };
        const Vector<float, 10>* times = nullptr;
        float t = p;
        // keyTimes are in the units of duration, so progress is scaled by it; keys are plain
        // progress fractions.
        if (!a.keyTimes.empty()) {
            times = &a.keyTimes;
            t = duration * p;
        } else if (!a.keys.empty()) {
            times = &a.keys;
        }
        if (times) {
            const size_t n = times->size();
            if (n < 2) return at(n - 1);
            for (size_t i = 1; i < n; ++i) {
                const float t0 = (*times)[i - 1], t1 = (*times)[i];
                // A time before the first entry, or at or past the last, matches no segment and
                // gets the last value.
                if (!(t0 <= t && t < t1)) continue;
                const float d = t1 - t0;
                const float f = d > 0.0f ? (t - t0) / d : 1.0f;
                return at(i - 1) + (at(i) - at(i - 1)) * ease(a.ease, f);
            }
            return at(n - 1);
        }
        // Frames are evenly spaced: with 5 values and p = 0.6, F = 2.4, so values 2 and 3 mix by
        // the eased 0.4. p = 1 gives the last value.
        const float F = float(K - 1) * p;
        const size_t i0 = size_t(std::floor(F)), i1 = size_t(std::ceil(F));
        return at(i0) + (at(i1) - at(i0)) * ease(a.ease, F - float(i0));
    }
    // inc steps from the current value on each call, whatever p is; with mod 360, 350 plus 20
    // gives 10.
    if (a.incSet) return a.mod != 0.0f ? std::fmod(a.current + a.inc, a.mod) : a.current + a.inc;
    return a.from + (a.to - a.from) * ease(a.ease, p);
}

void Animation::write(Anim& a) {
    if (a.accessor) {
        a.accessor->write(a.current);
    } else if (!a.variable.isEmpty() && system) {
        // The variable gets the value as %f text, e.g. 0.5 becomes "0.500000".
        system->getVariables()->get(a.variable)->set(String::format("%f", double(a.current)));
    } else {
        logError("Animation[%s] No accessor! Cannot animate \"%s\" \"%s\"", getName().c_str(), a.target.c_str(),
                 a.attribute.c_str());
    }
}

void Animation::onProgress(float p) {
    for (RefPtr<Anim>& a : anims) {
        a->current = valueAt(*a, p);
        write(*a);
    }
}

void Animation::onDone() {
    MessageBoard* board = logicEngine->getMessageBoard();
    for (const String& text : tx) {
        // A tx entry is either a message name, or a name followed by a comma and comma-separated
        // integers; e.g. "go,1,2" posts go with words 1 and 2.
        long comma = text.find(',');
        if (comma < 0) {
            board->post(text);
            continue;
        }
        MessageValue& value = board->post(text.substring(0, size_t(comma)));
        Vector<int> ints;
        text.substring(size_t(comma) + 1, text.length()).toIntList(ints, ',');
        for (int i : ints) value.words.push_back(int32_t(i));
    }
    // A cancel requested during a repeating run ends it here. A restart uses the duration member
    // again.
    if (repeat && !cancelRequested) {
        timer->duration = duration;
        timer->start();
    } else {
        running = false;
    }
}
