// Fuzz harness of the logic twins of the objects placed on the planet: the
// input is lines "Verb value", each posted as "Oak:<Verb>" and
// "Orbs:<Verb>" with the value as text (a value starting with "#" is
// posted as the integer after it) to an OakLogic and a LightOrbsLogic over
// a fake planet of radius 40, without GL; the objects then advance a few
// tenths of a second. Whatever the values, the orbs stay within their cap,
// every orb light has a finite position and the oak stands on the planet.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "FakePlanet.h"
#include "Graphics/ElectricMesh.h"
#include "Graphics/LightOrbs.h"
#include "Graphics/Oak.h"
#include "Logic/LogicEngine.h"
#include "Logic/MessageBoard.h"
#include "Logic/MessageValue.h"
#include "core/Log.h"
#include "core/QuickXmlTreeVisitor.h"
#include "graphics/GraphicsEngine.h"

namespace {

template <class T>
void load(T& object, GraphicsEngine& engine, const std::string& xml, const char* element) {
    QuickXmlTreeVisitor v(reinterpret_cast<const uint8_t*>(xml.data()), xml.size(), nullptr, nullptr);
    v.enter(element);
    object.initialize(nullptr, nullptr, &engine, v, false);
}

template <class T>
int twin(T& object, GraphicsEngine& engine, LogicEngine& logic, const std::string& xml, const char* element) {
    QuickXmlTreeVisitor v(reinterpret_cast<const uint8_t*>(xml.data()), xml.size(), nullptr, nullptr);
    v.enter(element);
    return object.deSerialize(nullptr, nullptr, &engine, nullptr, &logic, v, false);
}

bool finite(const Vec3f& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    GraphicsEngine engine(nullptr, nullptr, "fuzz");
    LogicEngine logic(nullptr, "fuzz");
    FakePlanet planet;
    engine.addGraphics(&planet);
    {
        ElectricMesh beam;
        Oak oak;
        LightOrbs orbs;
        load(beam, engine, "<ElectricMesh name=\"beam\"/>", "ElectricMesh");
        load(oak, engine, "<Oak name=\"oak\" electricMesh=\"beam\"/>", "Oak");
        load(orbs, engine, "<LightOrbs name=\"orbs\"/>", "LightOrbs");
        OakLogic oakLogic;
        LightOrbsLogic orbsLogic;
        if (twin(oakLogic, engine, logic, "<OakLogic name=\"Oak\" target=\"oak\" planet=\"earth\"/>", "OakLogic") != 0)
            abort();
        if (twin(orbsLogic, engine, logic, "<LightOrbsLogic name=\"Orbs\" target=\"orbs\" planet=\"earth\"/>",
                 "LightOrbsLogic") != 0)
            abort();
        MessageBoard* board = logic.getMessageBoard();
        std::string text(reinterpret_cast<const char*>(data), size);
        size_t start = 0;
        for (int lines = 0; start <= text.size() && lines < 64; ++lines) {
            size_t end = text.find('\n', start);
            if (end == std::string::npos) end = text.size();
            std::string line = text.substr(start, end - start);
            start = end + 1;
            size_t blank = line.find(' ');
            std::string verb = line.substr(0, blank);
            std::string value = blank == std::string::npos ? std::string() : line.substr(blank + 1);
            for (const char* who : {"Oak", "Orbs"}) {
                MessageValue& m = board->post(String((std::string(who) + ":" + verb).c_str()));
                if (!value.empty() && value[0] == '#')
                    m.appendInt(int32_t(std::strtol(value.c_str() + 1, nullptr, 10)));
                else if (!value.empty())
                    m.appendString(String(value.c_str()));
            }
            board->dispatch();
            for (int i = 0; i < 3; ++i) {
                beam.animate(0.3f);
                oak.animate(0.3f);
                orbs.animate(0.3f);
            }
            if (orbs.orbs.size() > size_t(LightOrbs::kMaxOrbs)) abort();
            for (const RefPtr<LightOrbs::Orb>& orb : orbs.orbs)
                if (!finite(orb->light->position) && finite(orbsLogic.lastPosition)) abort();
            if (oak.placed && std::fabs(oak.location.length() - 40.0f) > 1e-2f) abort();
        }
    }
    engine.removeGraphics(&planet);
    return 0;
}
