/*
 * Binds a planet logic element to the Planet graphics object. deSerialize reads the element, finds
 * the planet, attaches to the logic engine and registers one handler per message, each holding the
 * raw planet pointer. Setup requests give the planet two callbacks that post announcer messages.
 */
#include "Graphics/PlanetLogic.h"

#include "Graphics/Planet.h"
#include "Graphics/PlanetCamera.h"
#include "Graphics/PlanetParams.h"
#include "Logic/LogicEngine.h"
#include "Logic/MessageBoard.h"
#include "Logic/MessageValue.h"
#include "core/Log.h"

namespace {

const char* const kComplexityNames[5] = {"Nothing", "Grid", "Solid", "DoubleGrid", "DoubleSolid"};

// An exact match: "true" or "1" reads as false.
bool isTrue(const Message* m) { return m->value.toString() == "True"; }

}  // namespace

PlanetLogic::PlanetLogic() : GraphicsLogic("PlanetLogic") {}

// The table index is the level: "Grid" gives 1. The match is case-sensitive.
int PlanetLogic::complexityByName(const String& text) {
    for (int i = 0; i < 5; ++i)
        if (text == kComplexityNames[i]) return i;
    return -1;
}

int PlanetLogic::deSerialize(System*, GraphicsEngine* graphics, LogicEngine* logic, TreeVisitor& visitor, bool) {
    readNameAndTarget(visitor);
    Planet* planet = find<Planet>(graphics, target, "Unable to find planet graphics %s");
    // Attaching happens only after the planet is found; either failure gives 1.
    if (!planet || !attach(logic)) return 1;
    // The message is observed, but the handler does nothing.
    observe("PlanetCameraToNormal", [](const Message*) {});
    observe("CollapseInvisible", [planet](const Message* m) { planet->setCollapseInvisible(isTrue(m)); });
    observe("ShowGrid", [planet](const Message* m) { planet->setShowGrid(isTrue(m)); });
    observe("SetupForResult", [this, planet, logic](const Message* m) { onSetup(planet, logic, m); });
    observe("UsePlanetCamera", [planet](const Message* m) {
        bool on = isTrue(m);
        // The planet switches cameras first, then the camera, if the planet has one, starts its
        // fade.
        planet->usePlanetCamera(on);
        RefPtr<IPlanetCamera> camera = planet->getPlanetCamera();
        if (camera) camera->setEnabled(on);
    });
    observe("SetComplexity", [planet](const Message* m) {
        String text = m->value.toString();
        int level = complexityByName(text);
        // An unknown name is logged and the complexity stays as it was.
        if (level < 0) {
            logPrintf(1, "Unknown Planet complexity: %s", text.c_str());
            return;
        }
        planet->setComplexity(level);
    });
    return 0;
}

void PlanetLogic::onSetup(Planet* planet, LogicEngine* logic, const Message* m) {
    // The request carries an integer the planet does not use; without any
    // value it is no request.
    if (m->value.empty()) return;
    // A copy of the name, so the callbacks hold their own string instead of reading this.
    String me = name;
    auto done = [logic, me]() {
        MessageBoard* board = logic->getMessageBoard();
        board->post(String("Announcer:Hide"));
        // The setup-complete message carries the name again as its argument.
        board->post(String::format("%s:SetupComplete", me.c_str())).appendString(me);
    };
    auto progress = [logic](const String& text) {
        MessageBoard* board = logic->getMessageBoard();
        board->post(String("Announcer:Hide"));
        board->post(String("Announcer:ShowPermanent")).appendString(text);
    };
    // Only the first word of the value is passed on.
    planet->prepare(m->value.words[0], done, progress);
}
