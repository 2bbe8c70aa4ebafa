/*
 * Connects messages to the DadozuRedez named by the target attribute. deSerialize finds the sky
 * and attaches to the logic engine, then registers five verbs under the prefix. Each verb is
 * routed to a static handler that parses the message value and calls the matching setter on the
 * sky.
 */
#include "Graphics/DadozuRedezLogic.h"

#include <cmath>
#include <cstdlib>

#include "Graphics/DadozuRedez.h"
#include "Logic/MessageArgs.h"
#include "Logic/MessageValue.h"
#include "core/Log.h"

DadozuRedezLogic::DadozuRedezLogic() : GraphicsLogic("DadozuRedezLogic"), prefix("dadozuredez") {}

int DadozuRedezLogic::deSerialize(System*, GraphicsEngine* graphics, LogicEngine* logic, TreeVisitor& visitor, bool) {
    readNameAndTarget(visitor);
    DadozuRedez* sky = find<DadozuRedez>(graphics, target, "Unable to find DadozuRedez %s");
    // If the sky is missing or attaching fails, it returns 1 before any observer is registered.
    if (!sky || !attach(logic)) return 1;
    // Each observer captures the sky as a plain pointer.
    auto steer = [this, sky](const char* verb, void (*handler)(DadozuRedez*, const Message*)) {
        observe(prefix, verb, [sky, handler](const Message* m) { handler(sky, m); });
    };
    steer("culling", &onCulling);
    steer("SetLevel", &onSetLevel);
    steer("Moonrise", &onMoonrise);
    steer("SetAmbient", &onSetAmbient);
    steer("Daylight", &onDaylight);
    return 0;
}

void DadozuRedezLogic::onSetLevel(DadozuRedez* sky, const Message* m) {
    int level = DadozuRedez::levelByName(m->value.toString());
    // Unknown names, which give -1, leave the level unchanged without a message.
    if (level >= 0) sky->setLevel(DadozuRedez::Level(level));
}

void DadozuRedezLogic::onMoonrise(DadozuRedez* sky, const Message* m) {
    RefPtr<HashMap<String, float>> a = parseKeyFloats(m->value.toString());
    sky->moonrise(a->get("Azimuth"), a->get("From"), a->get("To"), a->get("Speed"));
}

void DadozuRedezLogic::onCulling(DadozuRedez* sky, const Message* m) {
    // A message without a value says nothing about the switch.
    if (m->value.empty()) return;
    // Only the first word counts: any nonzero value sets culling.
    sky->culling = m->value.words[0] != 0;
}

void DadozuRedezLogic::onDaylight(DadozuRedez* sky, const Message* m) {
    const String text = m->value.toString();
    if (text == "On")
        sky->setDaylight(true);
    else if (text == "Off")
        sky->setDaylight(false);
    else
        logError("DadozuRedezLogic: %s wants \"On\" or \"Off\", got \"%s\"; ignored", m->name.c_str(), text.c_str());
}

// An empty value hands the ambient colour back to the level. Otherwise the value must be text. For
// example "0.2 0.2 0.3" is accepted, while "0.2 0.2", "1 2 3 x" and "nan 0 0" are logged and
// ignored.
void DadozuRedezLogic::onSetAmbient(DadozuRedez* sky, const Message* m) {
    if (m->value.empty()) {
        sky->clearAmbient();
        return;
    }
    // The text "r g b": three numbers and nothing after them.
    const String text = m->value.toString();
    float c[3] = {0.0f, 0.0f, 0.0f};
    const char* p = text.c_str();
    bool ok = m->value.type == MessageValue::Text;
    for (int i = 0; ok && i < 3; ++i) {
        char* end = nullptr;
        // strtof skips leading whitespace, so any spacing between the numbers is allowed; after
        // the third number only spaces may follow.
        c[i] = std::strtof(p, &end);
        ok = end != p && std::isfinite(c[i]);
        p = end;
    }
    while (ok && *p == ' ') ++p;
    if (!ok || *p != 0) {
        logError("DadozuRedezLogic: %s wants the text \"r g b\" (three numbers), got \"%s\"; ignored", m->name.c_str(),
                 m->value.toText().c_str());
        return;
    }
    sky->setAmbient(Vec3f(c[0], c[1], c[2]));
}
