#include "AnnouncerLogic.h"

#include <cstdlib>

#include "Announcer.h"
#include "Logic/LogicEngine.h"
#include "Logic/MessageBoard.h"
#include "Logic/MessageObserver.h"
#include "core/Log.h"
#include "core/TreeVisitor.h"
#include "graphics/GraphicsEngine.h"

AnnouncerLogic::AnnouncerLogic() {}

AnnouncerLogic::~AnnouncerLogic() { tokens.clear(); }

bool AnnouncerLogic::parseShow(const String& value, String& text, float& duration) {
    Vector<String> pieces = value.split('$');
    if (pieces.empty()) return false;
    text = pieces[0];
    duration = pieces.size() >= 2 ? std::strtof(pieces[1].c_str(), nullptr) : 2.0f;
    return true;
}

int AnnouncerLogic::deSerialize(System*, GraphicsEngine* graphics, LogicEngine* logic, TreeVisitor& v, bool) {
    v.attr("name", &name).attr("target", &target);
    announcer = dynamic_cast<Announcer*>(graphics ? graphics->findGraphics(target) : nullptr);
    if (!announcer || !logic) {
        logError("Unable to find announcer graphics %s", target.c_str());
        announcer = nullptr;
        return 1;
    }
    MessageBoard* board = logic->getMessageBoard();
    Announcer* a = announcer;
    auto observe = [&](const String& message, MessageObserver* observer) {
        tokens.push_back(board->observe(message, observer));
    };
    observe(String::format("%s:Show", name.c_str()), makeMessageFnCallback([a](const Message* m) {
        String text;
        float duration = 2.0f;
        // An empty value holds no banner.
        if (parseShow(m->value.toString(0), text, duration)) a->announce(text, duration);
    }));
    observe(String::format("%s:ShowPermanent", name.c_str()),
            makeMessageFnCallback([a](const Message* m) { a->announce(m->value.toString(0), -1.0f); }));
    observe(String::format("%s:Hide", name.c_str()), makeMessageFnCallback([a](const Message*) { a->clear(); }));
    observe(String("game:gameover"), makeMessageFnCallback([a](const Message*) { a->clear(); }));
    return 0;
}
