/*
 * Wires a Camera to the logic engine's message board. deSerialize finds the camera named by
 * target, attaches to the logic engine and registers one observer per message. Each observer
 * parses the message text and calls the matching camera method. Setup and FovNearFar read
 * key-float pairs; the others read key-text pairs whose numbers go through strtod and whose
 * vectors are colon-separated. The two planet messages look the planet up when the message
 * arrives, and they only log if it is missing or is not a planet.
 */
#include "graphics/CameraLogic.h"

#include <cstdlib>

#include "HashMap"
#include "Logic/MessageArgs.h"
#include "core/Log.h"
#include "graphics/Camera.h"
#include "graphics/GraphicsBase.h"
#include "graphics/GraphicsEngine.h"
#include "graphics/IPlanet.h"

namespace {

typedef HashMap<String, String> TextArgs;
typedef HashMap<String, float> FloatArgs;

// strtod reads the leading number and gives 0 for text without one, so "2.5m" reads as 2.5 and
// "abc" as 0.
float number(const String& text) { return float(std::strtod(text.c_str(), nullptr)); }

// The optional field of view: -1 (the camera's base one) when missing or
// empty.
float fovyArg(const TextArgs& args) {
    const String& text = args.get("Fovy");
    return text.isEmpty() ? -1.0f : number(text);
}

}  // namespace

CameraLogic::CameraLogic() : GraphicsLogic("CameraLogic"), messagePrefix("Camera") {}

Vec3f CameraLogic::parseVector(const String& text) {
    Vector<String> parts;
    text.split(':', parts);
    float c[3] = {0.0f, 0.0f, 0.0f};
    // "4:x:2" gives (4, 0, 2), since a part with no number reads as 0.
    for (size_t k = 0; k < 3 && k < parts.size(); ++k) c[k] = number(parts[k]);
    return Vec3f(c[0], c[1], c[2]);
}

int CameraLogic::deSerialize(System*, GraphicsEngine* graphics, LogicEngine* logic, TreeVisitor& visitor, bool) {
    readNameAndTarget(visitor);
    Camera* camera = find<Camera>(graphics, target, "Unable to find camera graphics %s");
    // If the attachment fails, nothing is observed and the result is also 1.
    if (!camera || !attach(logic)) return 1;
    const String& prefix = messagePrefix;
    observe(prefix, "Setup", [camera](const Message* m) { onSetup(camera, m); });
    observe(prefix, "FovNearFar", [camera](const Message* m) { onFovNearFar(camera, m); });
    observe(prefix, "CircleAround", [camera](const Message* m) { onCircleAround(camera, m); });
    observe(prefix, "Steady", [camera](const Message* m) { onSteady(camera, m); });
    observe(prefix, "TrackPlanetCam", [camera, graphics](const Message* m) { onTrackPlanetCam(camera, graphics, m); });
    observe(prefix, "CirclePlanetSurface",
            [camera, graphics](const Message* m) { onCirclePlanetSurface(camera, graphics, m); });
    return 0;
}

void CameraLogic::onSetup(Camera* camera, const Message* m) {
    RefPtr<FloatArgs> a = parseKeyFloats(m->value.toString());
    // Setup changes the camera's base at once with no blend, while FovNearFar makes a new setup
    // that is blended to.
    camera->setup(a->get("Fovy"), a->get("Near"), a->get("Far"));
}

void CameraLogic::onFovNearFar(Camera* camera, const Message* m) {
    RefPtr<FloatArgs> a = parseKeyFloats(m->value.toString());
    camera->fovNearFar(a->get("Fovy"), a->get("Near"), a->get("Far"));
}

void CameraLogic::onCircleAround(Camera* camera, const Message* m) {
    RefPtr<TextArgs> a = parseKeyValues(m->value.toString());
    // CircleAround always turns about +z, and its Distance becomes the circle's radius.
    camera->circleAround(parseVector(a->get("Point")), Vec3f(0.0f, 0.0f, 1.0f), number(a->get("Distance")),
                         number(a->get("Altitude")), number(a->get("Speed")), fovyArg(*a));
}

void CameraLogic::onSteady(Camera* camera, const Message* m) {
    RefPtr<TextArgs> a = parseKeyValues(m->value.toString());
    camera->steady(parseVector(a->get("Pos")), parseVector(a->get("Target")));
}

IPlanet* CameraLogic::findPlanet(GraphicsEngine* engine, const String& planetName) {
    GraphicsBase* object = engine->findGraphics(planetName);
    if (!object) {
        logError("Camera is unable to find planet named \"%s\"", planetName.c_str());
        return nullptr;
    }
    IPlanet* planet = dynamic_cast<IPlanet*>(object);
    if (!planet) logError("Camera is unable to cast \"%s\" to Planet", planetName.c_str());
    return planet;
}

void CameraLogic::onTrackPlanetCam(Camera* camera, GraphicsEngine* engine, const Message* m) {
    // The message value is the bare planet name, not key-value text.
    IPlanet* planet = findPlanet(engine, m->value.toString());
    if (!planet) return;
    RefPtr<IPlanetCamera> planetCamera = planet->getPlanetCamera();
    if (planetCamera.isNull()) {
        logError("Camera: planet \"%s\" has no planet camera", m->value.toString().c_str());
        return;
    }
    // The planet camera is disabled before tracking begins and is not enabled again here.
    planetCamera->setEnabled(false);
    camera->trackPlanetCamera(planetCamera);
}

void CameraLogic::onCirclePlanetSurface(Camera* camera, GraphicsEngine* engine, const Message* m) {
    RefPtr<TextArgs> a = parseKeyValues(m->value.toString());
    // The normalized normal serves both as the circling axis and as the direction of the surface
    // point. A missing planet drops the message after the values have been read.
    Vec3f normal = normalize(parseVector(a->get("Normal")));
    const String& planetName = a->get("Planet");
    float distance = number(a->get("Distance"));
    float altitude = number(a->get("Altitude"));
    float speed = number(a->get("Speed"));
    float fovy = fovyArg(*a);
    IPlanet* planet = findPlanet(engine, planetName);
    if (!planet) return;
    camera->circleAround(planet->surfacePosition(normal), normal, distance, altitude, speed, fovy);
    RefPtr<IPlanetCamera> planetCamera = planet->getPlanetCamera();
    // The circle is set up first; then a planet camera, if the planet has one, is told to follow
    // this camera.
    if (!planetCamera.isNull()) planetCamera->followCamera(camera);
}
