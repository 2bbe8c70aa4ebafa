#pragma once
// PlanetObjectLogic: what the logic twins of the objects placed on the
// planet share (attributes "name", "target" and "planet"). It checks that
// the target is of its object's class and the planet an IPlanet, keeps the
// surface point and normal of the last valid "<name>:PlanetNormal" ("x:y:z")
// and writes its element back with the three attributes.
#include <functional>

#include "String"
#include "Vec3f"
#include "graphics/GraphicsLogic.h"

class IPlanet;
class TreeBuilder;
struct Message;

class PlanetObjectLogic : public GraphicsLogic {
public:
    virtual void serialize(TreeBuilder& builder);

    String planet;
    Vec3f lastPosition;
    Vec3f lastNormal;

protected:
    // className names the twin in its element and its log lines.
    explicit PlanetObjectLogic(const char* className) : GraphicsLogic(className) {}

    using GraphicsLogic::find;
    // Reads the attributes and finds the target as a T and the planet. 0 with
    // both set; 1 (logged) when target names no T or there is no logic
    // engine, 2 (logged) when planet names no planet.
    template <class T>
    int find(GraphicsEngine* graphics, LogicEngine* logic, TreeVisitor& visitor, T** object) {
        readAttributes(visitor);
        *object = find<T>(graphics, target);
        if (!*object) return missing(1);
        return findPlanet(graphics, logic);
    }
    // Observes "<name>:PlanetNormal": a valid direction sets lastNormal and
    // lastPosition (the planet's surface there), then calls placed.
    void observePlanetNormal(std::function<void()> placed);
    // "<className> <name>", for log lines.
    const String& who() const { return whoText; }

    IPlanet* surface = nullptr;

private:
    void readAttributes(TreeVisitor& visitor);
    int findPlanet(GraphicsEngine* graphics, LogicEngine* logic);
    int missing(int code);

    String whoText;
};
