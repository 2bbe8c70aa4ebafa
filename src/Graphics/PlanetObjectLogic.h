#pragma once
// PlanetObjectLogic: what the logic twins of the objects placed on the
// planet share (attributes "name", "target" and "planet"). It checks that
// the target is of its object's class and the planet an IPlanet, keeps the
// surface point and normal of the last valid "<name>:PlanetNormal" ("x:y:z")
// and writes its element back with the three attributes.
#include <functional>

#include "RefPtr"
#include "String"
#include "Vec3f"
#include "Vector"
#include "Logic/LogicBase.h"
#include "graphics/GraphicsEngine.h"

class IPlanet;
class TreeBuilder;
struct Message;

class PlanetObjectLogic : public LogicBase {
public:
    ~PlanetObjectLogic() override;
    PlanetObjectLogic(const PlanetObjectLogic&) = delete;
    PlanetObjectLogic& operator=(const PlanetObjectLogic&) = delete;

    String getName() override { return name; }
    using LogicBase::deSerialize;
    void lateUpdate() override {}
    virtual void serialize(TreeBuilder& builder);

    String name;
    String target;
    String planet;
    Vec3f lastPosition;
    Vec3f lastNormal;
    Vector<RefPtr<Token>> tokens;

protected:
    // className names the twin in its element and its log lines.
    explicit PlanetObjectLogic(const char* className) : className(className) {}

    // Reads the attributes and finds the target as a T and the planet. 0 with
    // both set; 1 (logged) when target names no T or there is no logic
    // engine, 2 (logged) when planet names no planet.
    template <class T>
    int find(GraphicsEngine* graphics, LogicEngine* logic, TreeVisitor& visitor, T** object) {
        readAttributes(visitor);
        // Other classes under these names are no such object and no planet.
        *object = dynamic_cast<T*>(graphics ? graphics->findGraphics(target) : nullptr);
        if (!*object) return missing(1);
        return findPlanet(graphics, logic);
    }
    // Observes "<name>:PlanetNormal": a valid direction sets lastNormal and
    // lastPosition (the planet's surface there), then calls placed.
    void observePlanetNormal(std::function<void()> placed);
    // Observes "<name>:<verb>".
    void observe(const char* verb, std::function<void(const Message*)> callback);
    // "<className> <name>", for log lines.
    const String& who() const { return whoText; }

    IPlanet* surface = nullptr;
    LogicEngine* logicEngine = nullptr;

private:
    void readAttributes(TreeVisitor& visitor);
    int findPlanet(GraphicsEngine* graphics, LogicEngine* logic);
    int missing(int code);

    const char* className;
    String whoText;
};
