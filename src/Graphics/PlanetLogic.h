#pragma once
// PlanetLogic: the planet's logic twin (element "PlanetLogic", attributes
// "name" and "target"). It finds the Planet graphics object by name and
// turns six messages named "<name>:<verb>" into calls on the planet and its
// camera: PlanetCameraToNormal (observed, unused), CollapseInvisible,
// ShowGrid and UsePlanetCamera (each on for exactly "True"), SetupForResult
// (an integer; without a value it is ignored) and SetComplexity ("Nothing",
// "Grid", "Solid", "DoubleGrid", "DoubleSolid"). While the planet is built
// it shows progress through the announcer and finally posts
// "<name>:SetupComplete".
#include "String"
#include "graphics/GraphicsLogic.h"

class LogicEngine;
class Planet;
struct Message;

class PlanetLogic : public GraphicsLogic {
public:
    PlanetLogic();

    // Reads "name" and "target", finds the planet and observes the six
    // messages. 1 (logged) when target names no Planet.
    int deSerialize(System* system, GraphicsEngine* graphics, LogicEngine* logic, TreeVisitor& visitor,
                    bool flag) override;

    // The complexity of that exact name, or -1.
    static int complexityByName(const String& text);

private:
    void onSetup(Planet* planet, LogicEngine* logic, const Message* m);
};
