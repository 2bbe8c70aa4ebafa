/*
 * Binds message observers to the Announcer named by the element's target. A Show value is split on
 * '$' into text and duration, ShowPermanent announces the whole value without expiry, and Hide and
 * game over clear the banners.
 */
#include "AnnouncerLogic.h"

#include <cstdlib>

#include "Announcer.h"

AnnouncerLogic::AnnouncerLogic() : GraphicsLogic("AnnouncerLogic") {}

bool AnnouncerLogic::parseShow(const String& value, String& text, float& duration) {
    Vector<String> pieces = value.split('$');
    if (pieces.empty()) return false;
    text = pieces[0];
    // For "Ready$3.5" the text is "Ready" and the duration 3.5. Without a '$' the duration is 2 s,
    // and pieces after the second are ignored.
    duration = pieces.size() >= 2 ? std::strtof(pieces[1].c_str(), nullptr) : 2.0f;
    return true;
}

int AnnouncerLogic::deSerialize(System*, GraphicsEngine* graphics, LogicEngine* logic, TreeVisitor& v, bool) {
    readNameAndTarget(v);
    // Without a logic engine the announcer counts as not found: the same
    // line, the same failure.
    announcer = find<Announcer>(logic ? graphics : nullptr, target, "Unable to find announcer graphics %s");
    if (!announcer) return 1;
    // The observers below are registered only after an announcer was found, and each captures that
    // announcer's pointer.
    attach(logic);
    Announcer* a = announcer;
    observe("Show", [a](const Message* m) {
        String text;
        float duration = 2.0f;
        // An empty value holds no banner.
        if (parseShow(m->value.toString(0), text, duration)) a->announce(text, duration);
    });
    observe("ShowPermanent", [a](const Message* m) { a->announce(m->value.toString(0), -1.0f); });
    observe("Hide", [a](const Message*) { a->clear(); });
    observeMessage(String("game:gameover"), [a](const Message*) { a->clear(); });
    return 0;
}
