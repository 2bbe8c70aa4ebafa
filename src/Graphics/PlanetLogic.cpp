#include "Graphics/PlanetLogic.h"

#include <functional>

#include "Graphics/Planet.h"
#include "Graphics/PlanetCamera.h"
#include "Graphics/PlanetParams.h"
#include "Logic/LogicEngine.h"
#include "Logic/MessageBoard.h"
#include "Logic/MessageObserver.h"
#include "Logic/MessageValue.h"
#include "core/Log.h"
#include "core/TreeVisitor.h"
#include "graphics/GraphicsEngine.h"

namespace {

const char* const kComplexityNames[5] = {"Nothing", "Grid", "Solid", "DoubleGrid", "DoubleSolid"};

bool isTrue(const Message* m) { return m->value.toString() == "True"; }

}  // namespace

PlanetLogic::PlanetLogic() {}

PlanetLogic::~PlanetLogic() { tokens.clear(); }

int PlanetLogic::complexityByName(const String& text) {
    for (int i = 0; i < 5; ++i)
        if (text == kComplexityNames[i]) return i;
    return -1;
}

int PlanetLogic::deSerialize(System*, GraphicsEngine* graphics, LogicEngine* logic, TreeVisitor& visitor, bool) {
    visitor.attr("name", &name);
    visitor.attr("target", &target);
    // Another class under the target's name is no planet to steer.
    Planet* planet = dynamic_cast<Planet*>(graphics ? graphics->findGraphics(target) : nullptr);
    if (!planet) {
        logError("Unable to find planet graphics %s", target.c_str());
        return 1;
    }
    if (!logic) {
        logError("PlanetLogic %s: no logic engine to observe messages on", name.c_str());
        return 1;
    }
    MessageBoard* board = logic->getMessageBoard();
    auto observe = [&](const char* verb, std::function<void(const Message*)> handler) {
        tokens.push_back(
            board->observe(String::format("%s:%s", name.c_str(), verb), makeMessageFnCallback(std::move(handler))));
    };
    observe("PlanetCameraToNormal", [](const Message*) {});
    observe("CollapseInvisible", [planet](const Message* m) { planet->setCollapseInvisible(isTrue(m)); });
    observe("ShowGrid", [planet](const Message* m) { planet->setShowGrid(isTrue(m)); });
    observe("SetupForResult", [this, planet, logic](const Message* m) { onSetup(planet, logic, m); });
    observe("UsePlanetCamera", [planet](const Message* m) {
        bool on = isTrue(m);
        planet->usePlanetCamera(on);
        RefPtr<IPlanetCamera> camera = planet->getPlanetCamera();
        if (camera) camera->setEnabled(on);
    });
    observe("SetComplexity", [planet](const Message* m) {
        String text = m->value.toString();
        int level = complexityByName(text);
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
    String me = name;
    auto done = [logic, me]() {
        MessageBoard* board = logic->getMessageBoard();
        board->post(String("Announcer:Hide"));
        board->post(String::format("%s:SetupComplete", me.c_str())).appendString(me);
    };
    auto progress = [logic](const String& text) {
        MessageBoard* board = logic->getMessageBoard();
        board->post(String("Announcer:Hide"));
        board->post(String("Announcer:ShowPermanent")).appendString(text);
    };
    planet->prepare(m->value.words[0], done, progress);
}
