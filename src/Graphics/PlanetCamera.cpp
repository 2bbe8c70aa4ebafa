/*
 * Models a small camera that orbits the planet, swings, looks up from below, copies another
 * camera's setup, or is parked out of sight. update computes eye, look-at and up for the current
 * mode, plus a model matrix and an orientation when orbiting, then rebuilds six frustum planes
 * from them. animate advances time, calls update, and steps a four-state fade that sets
 * visibility. setEnabled starts a fade from the fully hidden or fully shown state. draw renders
 * the body meshes loaded by initialize, blinking flashers and a translucent frustum pyramid. For
 * glare it draws only the flashers, and at zero visibility it draws nothing.
 */
#include "Graphics/PlanetCamera.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "Math"
#include "Quatf"
#include "core/Easing.h"
#include "core/Log.h"
#include "gl/GLContext.h"
#include "gl/GLFunctions.h"
#include "gl/GLPipelineState.h"
#include "gl/Texture.h"
#include "gl/UniformSet.h"
#include "graphics/Camera.h"
#include "graphics/CameraState.h"
#include "graphics/MeshGraphics.h"
#include "graphics/MeshParseHelper.h"
#include "graphics/RenderInfo.h"
#include "graphics/VertexDraw.h"

namespace {

const uint32_t kTextureFlags = 0xF14;
const float kPi = 3.14159265358979f;
// Index i here matches the flasher index passed to flasherBrightness.
const char* const kFlasherNames[4] = {"Flasher0", "Flasher1", "Flasher2", "Flasher3"};

}  // namespace

PlanetCamera::PlanetCamera() : meshByName(17), fadeStart(FLT_MAX) { model.identity(); }

PlanetCamera::~PlanetCamera() {
    frustumProgram.reset();
    frustumVertexArray.reset();
    frustumIndices.release();
    frustumVertices.release();
    wireTexture.reset();
    meshByName.clear();
    meshes.clear();
}

int PlanetCamera::initialize(System* sys, GLContext* context, GraphicsEngine* engine) {
    system = sys;
    glContext = context;
    showFrustum = true;
    axisUp = Vec3f(0.0f, 1.0f, 0.0f);
    axisForward = Vec3f(0.0f, 0.0f, 1.0f);
    // Without a context no texture or meshes load; mesh() then returns null and the draw loops
    // skip every part.
    if (!context) return 0;
    wireTexture = context->loadTexture(system, String("wire.png"), kTextureFlags, String());
    MeshParseHelper::parse(String("camera.xml"), system, engine, meshes);
    for (RefPtr<MeshGraphics>& m : meshes) {
        // A trace of what the list held, below the error level.
        logPrintf(2, "camera mesh %s", m->getName().c_str());
        meshByName.set(m->getName(), m);
    }
    return 0;
}

void PlanetCamera::update() {
    const Vec3f xAxis(-1.0f, 0.0f, 0.0f);
    switch (mode) {
        case kOrbit: {
            float t = time;
            // floor(4t) is wrapped by whole turns, then 240 is added. At t = 100, 4t = 400, one
            // turn comes off, and a = 400 + 240 - 360 = 280; the angle stays in [240, 600).
            float a = 4.0f * t + 240.0f - 360.0f * std::floor(std::floor(4.0f * t) / 360.0f);
            model = Mat4f::rotation(xAxis, a) * Mat4f::translation(Vec3f(0.0f, 0.0f, distance)) *
                    Mat4f::rotation(xAxis, 45.0f) * Mat4f::translation(planetCentre);
            // The eye is the model's origin as a point (w = 1); look and up come from the axes as
            // directions (w = 0).
            eye = model.transform(Vec3f(0.0f, 0.0f, 0.0f), 1.0f);
            lookAt = eye + model.transform(axisForward, 0.0f);
            upDir = model.transform(axisUp, 0.0f);
            Quatf orbit, tilt;
            orbit.fromAxisAngle(AxisAngle(xAxis, a));
            tilt.fromAxisAngle(AxisAngle(xAxis, 45.0f));
            // The same two rotations as a quaternion give the axis and angle drawModel applies to
            // the meshes.
            orientation = (orbit * tilt).toAxisAngle();
            break;
        }
        case kSwing:
            // The eye swings along x between -70 and -40 as 15 sin(time) + 55 moves between 40 and
            // 70.
            eye = Vec3f(-(15.0f * std::sin(time) + 55.0f), 0.0f, 0.0f);
            lookAt = Vec3f(0.0f, 0.0f, 0.0f);
            upDir = Vec3f(0.0f, 0.0f, 1.0f);
            break;
        case kBelow:
            eye = planetCentre + Vec3f(0.0f, -0.75f * distance, 0.0f);
            lookAt = Vec3f(0.0f, 0.0f, 0.0f);
            upDir = Vec3f(0.0f, 0.0f, 1.0f);
            break;
        case kFollow: {
            // Without a followed camera this returns before direction and the planes are rebuilt.
            if (!followed) {
                logPrintf(1, "No game camera to follow...");
                return;
            }
            CameraState s;
            followed->getCurrentSetup(s);
            eye = s.position;
            lookAt = s.target;
            upDir = s.up;
            fov = s.fovy;
            aspectRatio = s.aspect;
            nearFarPair = Vec2f(s.near, s.far);
            break;
        }
        case kParked:
            // Only the eye moves; look-at and up keep their last values.
            eye = Vec3f(FLT_MAX, 0.0f, 0.0f);
            break;
        default:
            // An unknown mode also leaves direction and the planes as they were.
            logPrintf(1, "Planet camera doesnot support mode %d", mode);
            return;
    }
    direction = normalize(lookAt - eye);
    updatePlanes();
}

void PlanetCamera::animate(float dt) {
    time += dt;
    update();
    // State 0 is hidden, 1 fading in, 2 shown and 3 fading out; each fade hands over to the
    // settled state once time passes its end.
    switch (fadeState) {
        case 0:
            visibility = 0.0f;
            break;
        case 1:
            visibility = smoothStep(fadeStart, fadeStart + fadeDuration, time);
            if (time > fadeStart + fadeDuration) fadeState = 2;
            break;
        case 2:
            visibility = 1.0f;
            break;
        case 3:
            visibility = 1.0f - smoothStep(fadeStart, fadeStart + fadeDuration, time);
            if (time > fadeStart + fadeDuration) fadeState = 0;
            break;
        default:
            break;
    }
}

void PlanetCamera::setEnabled(bool on) {
    // Requests made during a fade, or repeating the current settled state, are ignored.
    if (fadeState == 0 && on) {
        fadeState = 1;
        fadeStart = time;
    } else if (fadeState == 2 && !on) {
        fadeState = 3;
        fadeStart = time;
    }
}

void PlanetCamera::updatePlanes() {
    float n = nearFarPair.x, f = nearFarPair.y;
    // h is the tangent of half the vertical field of view; at 90 degrees h = 1, so at distance 10
    // the face is 10 high on each side of centre.
    float h = std::tan(fov * 0.5f * kPi / 180.0f);
    Vec3f r = normalize(cross(direction, upDir));
    struct Face {
        Vec3f tl, tr, bl, br;
    };
    auto face = [&](float z) {
        Vec3f c = eye + direction * z;
        Vec3f hh = upDir * (z * h), hw = r * (z * h * aspectRatio);
        return Face{c + hh - hw, c + hh + hw, c - hh - hw, c - hh + hw};
    };
    Face N = face(n), F = face(f);
    // Each plane comes from three corners of the near and far faces.
    planes[kNear] = planeFromPoints(N.tl, N.tr, N.br);
    planes[kFar] = planeFromPoints(F.tr, F.tl, F.bl);
    planes[kLeft] = planeFromPoints(F.tl, N.tl, N.bl);
    planes[kRight] = planeFromPoints(F.tr, F.br, N.br);
    planes[kTop] = planeFromPoints(F.tr, N.tr, N.tl);
    planes[kBottom] = planeFromPoints(F.br, F.bl, N.bl);
}

void PlanetCamera::frustumPyramid(float fovDegrees, float aspect, float farDistance, float out[25]) {
    // The drawn pyramid is capped at depth 10 whatever the far distance. At fov 90, aspect 2 and
    // far 100: depth 10, a = 10, w = 20.
    float depth = std::min(farDistance, 10.0f);
    float a = std::tan(fovDegrees * 0.5f * kPi / 180.0f) * depth;
    float w = a * aspect;
    // Five vertices of position then texcoord: the apex at the origin and a base rectangle at y =
    // depth, half-extents w along x and a along z.
    const float vertices[25] = {0, 0, 0, 1,     0,  w, depth, a,  0,     1,  -w, depth, a,
                                1, 1, w, depth, -a, 1, 1,     -w, depth, -a, 0,  1};
    for (int i = 0; i < 25; ++i) out[i] = vertices[i];
}

void PlanetCamera::buildFrustumMesh() {
    if (!glContext) return;
    float vertices[25];
    frustumPyramid(fov, aspectRatio, nearFarPair.y, vertices);
    // Four triangles join the apex to the base edges; the base itself is left open.
    const uint16_t indices[12] = {0, 1, 2, 0, 2, 4, 0, 4, 3, 0, 3, 1};
    frustumVertices.create().bind(glContext);
    gl.BufferData(GL_ARRAY_BUFFER, sizeof vertices, vertices, GL_STATIC_DRAW);
    frustumIndices.create().bind(glContext);
    gl.BufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof indices, indices, GL_STATIC_DRAW);
    frustumVertexArray = RefPtr<GLVertexArray>(new GLVertexArray());
    frustumProgram = RefPtr<UniformSet>(new UniformSet(system, glContext, String("camera_frustum")));
    frustumProgram->addAttributeByName(String("a_vertex"), false)
        .addTexCoordAttributeByName(String("a_texcoord"), false)
        .addMat4UniformByName(String("u_viewProj"), false)
        .addVec4UniformByName(String("u_color"), false)
        .addIntUniformByName(String("u_sampler"), false);
}

float PlanetCamera::flasherBrightness(int i, float t) {
    float twice = 2.0f * t;
    float whole = std::floor(twice);
    // s runs from 0 up to 5 and repeats every 2.5 time units: t = 1.3 gives 2.6, and t = 3 gives 6
    // % 5 + 0 = 1.
    float s = float(int64_t(whole) % 5) + (twice - whole);
    float fi = float(i);
    // Each flasher's window starts one unit of s after the previous one's and spans two units.
    return bump(fi, fi + 0.5f, fi + 1.5f, fi + 2.0f, s);
}

MeshGraphics* PlanetCamera::mesh(const char* name) {
    auto* entry = meshByName.find(String(name));
    return entry ? entry->value.get() : nullptr;
}

void PlanetCamera::draw(RenderInfo& info, bool glareOnly) {
    // Written as a negated test so a NaN visibility also draws nothing.
    if (!(visibility > 0.0f)) return;
    if (glareOnly) {
        drawFlashers(info);
        return;
    }
    drawModel(info);
    if (showFrustum) drawFrustum(info);
}

void PlanetCamera::drawModel(RenderInfo& info) {
    const Vec4f spin(0.0f, 1.0f, 0.0f, time * 90.0f);
    const Vec4f rotation(orientation.axis.x, orientation.axis.y, orientation.axis.z, orientation.angle);
    for (const char* name : {"Body", "Hat", "SolarPanels"}) {
        MeshGraphics* m = mesh(name);
        if (!m) continue;
        m->setAlpha(visibility);
        m->setColor(Vec4f(1.0f, 1.0f, 1.0f, 1.0f));
        m->setRotation(rotation);
        // Only the Hat mesh, matched by pointer, gets the extra spin about y.
        if (m == mesh("Hat")) m->setSecondRotation(spin);
        m->setPosition(eye);
        m->render(info);
    }
    // Flashers are drawn in the normal pass as well as the glare pass.
    drawFlashers(info);
}

void PlanetCamera::drawFlashers(RenderInfo& info) {
    const Vec4f rotation(orientation.axis.x, orientation.axis.y, orientation.axis.z, orientation.angle);
    for (int i = 0; i < 4; ++i) {
        MeshGraphics* m = mesh(kFlasherNames[i]);
        if (!m) continue;
        float b = flasherBrightness(i, time);
        m->setAlpha(visibility);
        m->setRotation(rotation);
        m->setColor(Vec4f(b, b, b, 1.0f));
        m->setSecondRotation(Vec4f(0.0f, 1.0f, 0.0f, time * 90.0f));
        m->setPosition(eye);
        m->setHilite(true, 1.0f);
        m->render(info);
    }
}

void PlanetCamera::drawFrustum(RenderInfo& info) {
    GLContext* context = info.glContext();
    // Uses the context from info and skips drawing when buildFrustumMesh has not run.
    if (!context || !frustumProgram || !frustumVertexArray || frustumVertices.isEmpty()) return;
    GLPipelineState state;
    state.setCullFace(false);
    state.setDepthMask(false);
    state.setBlendFunc(GL_CONSTANT_ALPHA, GL_ONE_MINUS_CONSTANT_ALPHA);
    // The pyramid shows at one tenth of the camera's visibility over what lies behind it.
    state.setBlendColor(1.0f, 1.0f, 1.0f, 0.1f * visibility);
    UniformSet& p = *frustumProgram;
    p.use();
    // The pyramid is placed by the orbit model matrix, so it follows the camera's position and
    // tilt.
    p.setUniform(String("u_viewProj"), info.viewProj() * model);
    p.setUniform(String("u_color"), Vec4f(1.0f, 1.0f, 1.0f, 1.0f));
    p.setUniform(String("u_sampler"), 0);
    if (wireTexture) state.setTexture(wireTexture, GL_TEXTURE0);
    static const String kVertex("a_vertex"), kTexCoord("a_texcoord");
    VertexDraw(frustumVertices.name(), frustumIndices.name(), frustumStride)
        .attribute(p.findAttribute(kVertex), 3, 0)
        .attribute(p.findTexCoordAttribute(kTexCoord), 2, 12)
        .elements(GL_TRIANGLES, frustumIndexCount, GL_UNSIGNED_SHORT)
        .draw(context, *frustumVertexArray, state, "PlanetCameraFrustum");
}

void PlanetCamera::renderCallback(int pass, RenderInfo& info) {
    if (pass != 0) return;
    // A zero or NaN light position is replaced by a default light far along +z.
    if (!(info.lightPos().length() > 0.0f)) info.setLightPos(Vec3f(0.0f, 0.0f, 1000.0f));
}
