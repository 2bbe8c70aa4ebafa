#pragma once
// CameraLogic: the logic twin of Camera. Read from a scene document, it finds
// its camera in the graphics engine by name and turns six messages of the
// world's board ("Camera:Setup", "Camera:FovNearFar", "Camera:CircleAround",
// "Camera:Steady", "Camera:TrackPlanetCam", "Camera:CirclePlanetSurface")
// into calls on the camera, so every camera move of a level is data.
#include "String"
#include "Vec3f"

#include "graphics/GraphicsLogic.h"

class Camera;
class GraphicsEngine;
class IPlanet;
struct Message;

class CameraLogic : public GraphicsLogic {
public:
    CameraLogic();

    // Reads "name" and "target", finds the camera and observes the six
    // messages. 1 (logged) when target names no camera.
    int deSerialize(System* system, GraphicsEngine* graphics, LogicEngine* logic, TreeVisitor& visitor,
                    bool flag) override;

    // A vector value "x:y:z"; missing parts read as 0, further parts are
    // ignored.
    static Vec3f parseVector(const String& text);

    String messagePrefix;

private:
    static void onSetup(Camera* camera, const Message* m);
    static void onFovNearFar(Camera* camera, const Message* m);
    static void onCircleAround(Camera* camera, const Message* m);
    static void onSteady(Camera* camera, const Message* m);
    static void onTrackPlanetCam(Camera* camera, GraphicsEngine* engine, const Message* m);
    static void onCirclePlanetSurface(Camera* camera, GraphicsEngine* engine, const Message* m);
    // The planet of that name, or null after the log line that says why.
    static IPlanet* findPlanet(GraphicsEngine* engine, const String& planetName);
};
