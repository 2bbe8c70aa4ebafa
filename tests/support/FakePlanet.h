#pragma once
// A planet of radius 40 at the origin named "earth", for the objects that
// look a planet up by name and ask it for surface points or its camera.
#include "FakePlanetCamera.h"
#include "RefPtr"
#include "String"
#include "Vec3f"
#include "graphics/GraphicsBase.h"
#include "graphics/GraphicsInfo.h"
#include "graphics/IPlanet.h"

class FakePlanet : public GraphicsBase, public IPlanet {
public:
    FakePlanet() : camera(new FakePlanetCamera()) {}
    void render(RenderInfo&) override {}
    String getName() override { return "earth"; }
    bool isVisible() override { return true; }
    GraphicsInfo* getInfo() override { return &info; }
    int initialize(System*, GLContext*, GraphicsEngine*, TreeVisitor&, bool) override { return 0; }
    const Vec3f* getPosition() override { return &position; }
    RefPtr<IPlanetCamera> getPlanetCamera() override { return camera; }
    Vec3f surfacePosition(const Vec3f& dir) override { return dir * 40.0f; }

    RefPtr<FakePlanetCamera> camera;
    GraphicsInfo info;
    Vec3f position;
};
