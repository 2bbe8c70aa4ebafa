/*
 * Picks a value for a system property from the current screen and posts messages. Each frame's
 * first render pass reduces the screen to four facts: orientation, aspect key, shorter side and
 * shader level. evaluate runs only when those facts change, after a game reset, or when a
 * semaphore message is posted. parse_condition turns the attributes of the element and of its Cond
 * and Calc children into comparable numbers. testCond matches one condition against the facts, and
 * evaluate applies the gate, then the first Calc, then the first Cond, else the Default. The last
 * facts and scale are kept so semaphore callbacks can re-run evaluate without a frame.
 */
#include "ui/ScreenVariable.h"

#include <cmath>
#include <cstdlib>

#include "Logic/LogicEngine.h"
#include "core/Log.h"
#include "core/Property.h"
#include "core/PropertyTable.h"
#include "core/TreeVisitor.h"
#include "gl/GLCapabilities.h"
#include "gl/GLContext.h"
#include "graphics/GraphicsEngine.h"
#include "graphics/RenderInfo.h"
#include "system/System.h"

namespace {

// Device names an "aspect" may give instead of a ratio.
struct DeviceAspect {
    const char* device;
    const char* ratio;
};
// Each device name is swapped for its ratio text before parsing, so "iphone5" takes the "1136/640"
// path and gets 1.775, key 18.
const DeviceAspect kDeviceAspects[] = {
    {"iphone", "480/320"}, {"iphone4", "480/320"}, {"iphone5", "1136/640"}, {"ipad", "768/1024"}};

// The ratio x 10 to the nearest integer, halves away from zero.
int aspectKeyOf(float ratio) { return int(std::roundf(ratio * 10.0f)); }

}  // namespace

// Drops the held subscription and render-callback tokens in the destructor body, before the other
// members are destroyed.
ScreenVariable::~ScreenVariable() { tokens.clear(); }

// Fills one condition from the current element's attributes; it is called for the element itself
// and for each Cond and Calc child. A non-empty semaphore subscribes this object, so posting that
// message re-runs evaluate.
void ScreenVariable::parse_condition(TreeVisitor& v, Cond& cond) {
    v.attr("semaphore", &cond.semaphore);
    if (!cond.semaphore.isEmpty() && engine)
        tokens.push_back(engine->getMessageBoard()->observe(
            cond.semaphore, new MessageMethodCallback_0<ScreenVariable>(this, &ScreenVariable::onSemaphore)));
    String orientation;
    v.attr("orientation", &orientation).attr("aspect", &cond.aspect).attr("minSide", &cond.minSide);
    // Missing or unknown orientation text gives 0, which matches either orientation.
    cond.orientation = orientation == "landscape" ? 1 : (orientation == "portrait" ? 2 : 0);
    v.attr("tx", &cond.tx).attr("to", &cond.to).attr("device", &cond.device).attr("shaderLevel", &cond.shaderLevel);
    for (const DeviceAspect& d : kDeviceAspects)
        if (cond.aspect == d.device) cond.aspect = String(d.ratio);
    if (cond.aspect.isEmpty()) return;
    // Two parts are read as width over height ("16/9" gives 1.78); one part is read as a whole
    // number of tenths ("13" gives 1.3).
    Vector<String> parts = cond.aspect.split('/');
    float ratio;
    if (parts.size() == 2)
        ratio = std::strtof(parts[0].c_str(), nullptr) / std::strtof(parts[1].c_str(), nullptr);
    else
        ratio = float(std::strtol(cond.aspect.c_str(), nullptr, 10)) / 10.0f;
    // A zero part or a text gives no ratio: the condition takes any aspect
    // (an infinite ratio has no integer key).
    if (!std::isfinite(ratio) || !(ratio > 0.0f) || !std::isfinite(1.0f / ratio)) {
        logError("ScreenVariable[%s] aspect \"%s\" is no ratio; any aspect matches", name.c_str(), cond.aspect.c_str());
        cond.aspectValue = 0.0f;
        cond.aspectKey = 0;
        return;
    }
    // Portrait ratios are inverted so 9/16 and 16/9 both become key 18, like the orientation-free
    // key renderCallback computes.
    if (ratio < 1.0f) ratio = 1.0f / ratio;
    cond.aspectValue = ratio;
    cond.aspectKey = aspectKeyOf(ratio);
}

// Child order is priority, because evaluate takes the first matching Calc and the first matching
// Cond. This always returns 0.
int ScreenVariable::deSerialize(System* system, GraphicsEngine* graphics, PhysicsEngine*, LogicEngine* logic,
                                TreeVisitor& v, bool) {
    properties = system ? system->getVariables() : nullptr;
    engine = logic;
    v.attr("name", &name).attr("setting", &setting).attr("tx", &tx).attr("debug", &debug);
    parse_condition(v, own);
    // The gate condition read the same "tx" attribute, so this keeps the element's tx.
    tx = own.tx;
    if (v.enterFirstChild()) {
        while (v.next()) {
            String child = v.name();
            if (child == "Cond") {
                Cond c;
                parse_condition(v, c);
                v.attr("to", &c.to);
                conds.push_back(c);
            } else if (child == "Default") {
                v.attr("to", &defaultTo).attr("tx", &defaultTx);
            } else if (child == "Calc") {
                Calc c;
                parse_condition(v, c);
                v.attr("minSideMult", &c.minSideMult);
                calcs.push_back(c);
            }
        }
        v.leave();
    }
    // Without a graphics engine no render callback is registered, so only semaphores trigger
    // evaluation, with zero facts.
    if (graphics) tokens.push_back(graphics->addRenderCallback(this));
    if (engine)
        tokens.push_back(engine->getMessageBoard()->observe(
            String("game:did-reset"), new MessageMethodCallback_0<ScreenVariable>(this, &ScreenVariable::onReset)));
    return 0;
}

// For example, 1136x640 gives ratio 1.775, landscape (1), key 18 and shorter side 640; a square
// screen counts as portrait (2).
void ScreenVariable::renderCallback(int pass, RenderInfo& info) {
    if (pass != 0) return;
    const int w = info.screenWidth(), h = info.screenHeight();
    // A zero-sized screen is skipped and leaves the stored facts as they were.
    if (w <= 0 || h <= 0) return;
    const float ratio = float(w) / float(h);
    const int orientation = ratio > 1.0f ? 1 : 2;
    const int aspectKey = aspectKeyOf(ratio > 1.0f ? ratio : 1.0f / ratio);
    const int minSide = w < h ? w : h;
    int shaderLevel = 0;
    if (GLContext* gl = info.glContext()) {
        const Vector<GLCapabilities::NamedEntry>& entries = gl->capabilities().namedEntries;
        if (!entries.empty()) shaderLevel = entries[0].first;
    }
    // Scale is not compared, so a change of scale alone does not re-evaluate.
    if (aspectKey == lastAspectKey && orientation == lastOrientation && minSide == lastMinSide &&
        shaderLevel == lastShaderLevel)
        return;
    lastAspectKey = aspectKey;
    lastOrientation = orientation;
    lastMinSide = minSide;
    lastShaderLevel = shaderLevel;
    lastScale = info.screenScale();
    evaluate(aspectKey, minSide, orientation, shaderLevel, lastScale);
}

// Real orientation is always 1 or 2, so zeroing the facts makes the next render pass evaluate
// again; lastScale is kept.
void ScreenVariable::onReset() {
    lastOrientation = 0;
    lastAspectKey = 0;
    lastMinSide = 0;
    lastShaderLevel = 0;
}

// Before any frame the facts are zeros and the scale is 0.
void ScreenVariable::onSemaphore() {
    evaluate(lastAspectKey, lastMinSide, lastOrientation, lastShaderLevel, lastScale);
}

// An empty name always holds; otherwise the message must be on the board with a non-empty value
// whose first word is non-zero.
bool ScreenVariable::semaphoreHolds(const String& semaphore) {
    if (semaphore.isEmpty()) return true;
    const Message* m = engine ? engine->getMessageBoard()->read(semaphore) : nullptr;
    return m && !m->value.empty() && m->value.words[0] != 0;
}

// A screen field of 0 (or -1 for shaderLevel) is a wildcard. A device must equal the table's
// "device.os" value exactly and fails when there is no table.
bool ScreenVariable::testCond(int aspectKey, int minSide, int orientation, int shaderLevel, const Cond& c) {
    if (c.aspectKey > 0 && c.aspectKey != aspectKey) return false;
    if (c.minSide > 0 && c.minSide != minSide) return false;
    if (c.orientation != 0 && c.orientation != orientation) return false;
    if (c.shaderLevel != -1 && c.shaderLevel != shaderLevel) return false;
    if (!semaphoreHolds(c.semaphore)) return false;
    if (!c.device.isEmpty()) {
        if (!properties) return false;
        Property* os = properties->lookup(String("device.os"));
        if (!os || os->value != c.device) return false;
    }
    return true;
}

void ScreenVariable::setProperty(const String& value) {
    if (setting.isEmpty() || !properties) return;
    properties->get(setting)->set(value);
}

void ScreenVariable::postText(const String& text) {
    if (text.isEmpty() || !engine) return;
    String msgName;
    MessageValue value;
    parseMessageSpec(text, msgName, value);
    engine->getMessageBoard()->post(msgName) = value;
}

// If the gate fails, nothing is written or posted, not even the element's tx.
void ScreenVariable::evaluate(int aspectKey, int minSide, int orientation, int shaderLevel, float scale) {
    if (own.orientation != 0 && own.orientation != orientation) return;
    if (own.aspectKey != 0 && own.aspectKey != aspectKey) return;
    if (own.minSide != 0 && own.minSide != minSide) return;
    if (own.shaderLevel != -1 && own.shaderLevel != shaderLevel) return;
    if (!semaphoreHolds(own.semaphore)) return;

    bool matched = false;
    // Only the first matching Calc writes. For example, shorter side 640, minSideMult 0.05 and
    // scale 2 write "16.000000".
    for (const Calc& c : calcs) {
        if (!testCond(aspectKey, minSide, orientation, shaderLevel, c)) continue;
        matched = true;
        // Before the first frame the stored scale is 0: the calc counts as
        // matched but writes nothing rather than a division by zero.
        if (c.minSideMult != 0.0f && scale > 0.0f)
            setProperty(String::format("%f", double(float(minSide) * c.minSideMult / scale)));
        break;
    }
    const String* chosenTx = nullptr;
    // The first matching Cond writes after the Calc, so its "to" overrides the Calc's value; an
    // empty "to" writes an empty value.
    for (const Cond& c : conds) {
        if (!testCond(aspectKey, minSide, orientation, shaderLevel, c)) continue;
        matched = true;
        chosenTx = &c.tx;
        setProperty(c.to);
        break;
    }
    // The Default applies only when neither a Calc nor a Cond matched, and defaultTx is posted
    // even when defaultTo is empty.
    if (!matched) {
        if (!defaultTo.isEmpty()) setProperty(defaultTo);
        postText(defaultTx);
    }
    // The chosen Cond's tx is posted first, then the element's own tx on every evaluation that
    // passed the gate.
    if (chosenTx) postText(*chosenTx);
    postText(tx);
}
