/*
 * Fills and drives a planet's shared state. loadResources and loadTextures create the GPU
 * resources and camera, advanceTime and setShowGrid run the clock and the grid-fade state machine
 * that gridAlpha reads, and setComplexity restarts the transition timing. The uniform setters read
 * all of it on each pass; setCameraUniforms must follow setMaterialUniforms because it overwrites
 * u_eyePos and u_eyeUpDir with the planet camera's values.
 */
#include "Graphics/PlanetParams.h"

#include <cmath>

#include "core/Easing.h"
#include "gl/GLContext.h"
#include "gl/TextureDecodeAhead.h"
#include "graphics/GraphicsEngine.h"
#include "graphics/MeshParseHelper.h"
#include "graphics/PlanetTessProgramBinding.h"
#include "graphics/RenderInfo.h"

namespace {

const uint32_t kTextureFlags = 0xF14;
// Same order as the slots in loadTextures; both loops index it from 0 to 4.
const char* const kTextureNames[5] = {"grassy_1024.png", "rocky_1024.png", "snow.png", "water_normal_128.png",
                                      "wire_32.png"};
const float kPi = 3.14159265358979f;

}  // namespace

int PlanetParams::loadResources(System* system, GLContext* context, GraphicsEngine* engine) {
    // The noise cube and meshes need a context; the timing and camera set-up below run either way.
    if (context) {
        noiseTexture = PlanetNoiseTexture3d::createStatic(context, int(noiseSize));
        MeshParseHelper::parse(String("icosphere.xml"), system, engine, meshes);
        for (RefPtr<MeshGraphics>& m : meshes) meshByName.set(m->getName(), m);
    }
    // With the default size this is 2 / 64 = 0.03125.
    noiseFrequency = 2.0f / noiseSize;
    complexity = 0;
    // The same reset as setComplexity, at level 0.
    transitionPhase = 1;
    transitionStart = time;
    transitionProgress = 0.0f;
    camera = RefPtr<PlanetCamera>(new PlanetCamera());
    camera->initialize(system, context, engine);
    camera->setMode(PlanetCamera::kOrbit);
    camera->setFov(1.0f);
    camera->setAspect(1.0f);
    camera->setNearFar(Vec2f(0.5f, 1000.0f));
    // The token is kept in tokens, which the destructor clears before dropping the camera.
    if (engine) tokens.push_back(engine->addRenderCallback(camera.get()));
    return 0;
}

void PlanetParams::addTextures(TextureDecodeAhead& ahead, System* system, GLContext* context) {
    for (const char* name : kTextureNames) ahead.add(system, context, String(name), kTextureFlags);
}

void PlanetParams::loadTextures(System* system, GLContext* context) {
    // grassTexture serves as the loaded flag, since all five textures are set in one pass.
    if (!context || grassTexture) return;
    RefPtr<Texture>* slots[5] = {&grassTexture, &rockTexture, &snowTexture, &waterNormalTexture, &wireTexture};
    for (int i = 0; i < 5; ++i)
        *slots[i] = context->loadTexture(system, String(kTextureNames[i]), kTextureFlags, String());
}

void PlanetParams::setComplexity(int level) {
    complexity = level;
    transitionPhase = 1;
    transitionStart = time;
    transitionProgress = 0.0f;
}

void PlanetParams::advanceTime(float dt) {
    time += dt;
    // Only a fade in progress ends here: fading in (1) becomes shown (2), and fading out (3)
    // becomes hidden (0). A fade started at 5 s with duration 2 ends on the first step past 7 s.
    if (time > gridFadeStart + gridFadeDuration) {
        if (gridState == 1)
            gridState = 2;
        else if (gridState == 3)
            gridState = 0;
    }
}

void PlanetParams::setShowGrid(bool on) {
    // Requests made during a fade, or for the state already reached, are ignored; advanceTime
    // finishes the fade.
    if (gridState == 0 && on) {
        gridState = 1;
        gridFadeStart = time;
    } else if (gridState == 2 && !on) {
        gridState = 3;
        gridFadeStart = time;
    }
}

float PlanetParams::gridAlpha() const {
    switch (gridState) {
        case 1:
            // smoothStep runs over the fade window; fading out mirrors it.
            return smoothStep(gridFadeStart, gridFadeStart + gridFadeDuration, time);
        case 2:
            return 1.0f;
        case 3:
            return 1.0f - smoothStep(gridFadeStart, gridFadeStart + gridFadeDuration, time);
        default:
            return 0.0f;
    }
}

void PlanetParams::syncProjection(RenderInfo& info) {
    // lastFov and lastAspect start at -1, so the first frame always gets past this check.
    if (info.fov() == lastFov && info.aspect() == lastAspect) return;
    lastFov = info.fov();
    lastAspect = info.aspect();
    if (!camera) return;
    camera->setFov(lastFov);
    camera->setAspect(lastAspect);
    camera->updatePlanes();
    camera->buildFrustumMesh();
}

Mat4f PlanetParams::modelMatrix(float scale) const {
    // Scale 1.2 with radius 40 gives a uniform scale of 48.
    float s = scale * radius;
    return Mat4f::translation(offset) * Mat4f::rotation(rotationAxis, rotationAngle) * Mat4f::scaling(Vec3f(s, s, s));
}

void PlanetParams::setMaterialUniforms(PlanetTessProgramBinding& p, RenderInfo& info, float scale) {
    Mat4f m = modelMatrix(scale);
    // Both u_viewProj and u_transform below get this combined view-projection-model matrix.
    Mat4f transform = info.viewProj() * m;
    Vec4f grid = overlayGridColor;
    float a = gridAlpha();
    // The overlay colour is premultiplied by the fade: at alpha 0.5 the default grey (0.5, 0.5,
    // 0.5, 1) becomes (0.25, 0.25, 0.25, 0.5).
    grid = Vec4f(grid.x * a, grid.y * a, grid.z * a, grid.w * a);
    p.u_sunAmbDiffSpec.set(info.skyColor());
    p.u_oceanReflColor.set(oceanReflColor);
    p.u_viewProj.set(transform);
    p.u_transform.set(transform);
    // The normal matrix is the rotation alone: the scale is uniform and translation does not move
    // normals.
    p.u_normal.set(Mat4f::rotation(rotationAxis, rotationAngle));
    p.u_model.set(m);
    p.u_time.set(time);
    p.u_lightPos.set(lightPos);
    // Sets the frame's eye position (and, below, its up vector); setCameraUniforms replaces both
    // with the planet camera's.
    p.u_eyePos.set(info.eyePos());
    p.u_seaFloorLimit.set(seaFloorLimit);
    p.u_seaFloorTransition.set(seaFloorTransition);
    p.u_seaFloorAmp.set(seaFloorAmp);
    p.u_oceanColor.set(oceanColor);
    p.u_oceanSpecColor.set(oceanSpecColor);
    p.u_grassToRockMix.set(grassToRockMix);
    p.u_rockToSnowMix.set(rockToSnowMix);
    p.u_overlayGridColor.set(grid);
    p.u_eyeUpDir.set(info.up());
    p.u_noiseRecursionGain.set(noiseGain);
    p.u_noiseOctaves.set(float(noiseOctaves));
}

void PlanetParams::setCameraUniforms(PlanetTessProgramBinding& p, RenderInfo& info) {
    if (!camera) return;
    PlanetCamera& c = *camera;
    // The view direction comes from the planet camera, not the frame's eye, which goes to
    // u_realEyePos.
    Vec3f eyeDir = normalize(c.target() - c.position());
    p.u_realEyePos.set(info.eyePos());
    p.u_eyePos.set(c.position());
    p.u_eyeDir.set(eyeDir);
    // Converts degrees to radians, so 60 becomes about 1.047.
    p.u_eyeFovYRadians.set(c.fovY() * kPi / 180.0f);
    p.u_eyeFovAspect.set(c.aspect());
    p.u_eyeUpDir.set(c.up());
    // The right vector is up × view direction.
    p.u_eyeRightDir.set(cross(c.up(), eyeDir));
    p.u_tessSpan.set(c.nearFar());
    // Reads six planes in the order near, far, left, right, top, bottom; they are sent both one by
    // one and as one array.
    const Vec4f* planes = c.frustumPlanes();
    p.u_frustumPlaneNear.set(planes[0]);
    p.u_frustumPlaneFar.set(planes[1]);
    p.u_frustumPlaneLeft.set(planes[2]);
    p.u_frustumPlaneRight.set(planes[3]);
    p.u_frustumPlaneTop.set(planes[4]);
    p.u_frustumPlaneBottom.set(planes[5]);
    p.u_frustumPlanes.set(planes);
    p.u_collapseInvisible.set(collapseInvisible);
}

Vec2f PlanetParams::fadeBand(bool solid) const {
    if ((complexity == 2 || complexity == 4) && transitionPhase == 1) {
        // d is the sphere's outer extent along x, and c is the x of the planet centre.
        float d = (noiseAmplitude + 1.0f) * radius, c = offset.x;
        // The lower edge moves from c + d to c - d as progress goes from 0 to 1. With radius 40,
        // amplitude 0.2 and offset 0 it is 48, 0 and -48 at progress 0, 0.5 and 1, and the band is
        // always 10 wide.
        float e = (c + d) + ((c - d) - (c + d)) * transitionProgress;
        return Vec2f(e, e + 10.0f);
    }
    // Outside a solid-level transition the band is parked: -100 to -99 for solid passes, 100 to
    // 110 otherwise.
    return solid ? Vec2f(-100.0f, -99.0f) : Vec2f(100.0f, 110.0f);
}

void PlanetParams::setFadeUniforms(PlanetTessProgramBinding& p, RenderInfo&, bool solid) {
    p.u_xfade.set(fadeBand(solid));
}
