#pragma once
// RenderInfo: the per-frame render state handed by reference to every draw:
// the GL context, the camera (basis, projection, view, view-projection and
// the six frustum planes), the screen (size, scale, 2D screen matrix), the
// main light and the scene colours, and two lists of point lights.
//
// Cameras fill the camera part every frame (setCamera), the application the
// screen part on every resize (setScreen). Passes that draw from another
// point of view work on a copy; copies share the lights.
//
// Fields that have an accessor of the same name carry an "m" prefix; the
// rest are read and written directly.
#include <cstdint>

#include "Mat4f"
#include "RefPtr"
#include "Vec3f"
#include "Vector"
#include "graphics/Light.h"

class GLContext;
class GLPipelineState;

class RenderInfo {
public:
    typedef Vector<RefPtr<Light>, 10> LightList;

    // Plane order of the frustum.
    enum Plane { kNear = 0, kFar, kLeft, kRight, kTop, kBottom, kPlaneCount };

    // The matrices start as the identity and the screen as 1 x 1 with
    // aspect factors (1, 1), so that nothing built from them before the
    // first setScreen and setCamera is NaN.
    RenderInfo();
    RenderInfo(const RenderInfo&) = default;
    RenderInfo& operator=(const RenderInfo&) = default;

    // Camera basis, projection, view, view-projection and frustum planes.
    // fov is vertical, in degrees.
    void setCamera(const Vec3f& eye, const Vec3f& direction, const Vec3f& upHint, float nearDist, float farDist,
                   float fovDegrees, float aspectRatio);
    // Screen size, screen matrix and aspect factors. A height of 0 counts
    // as 1.
    void setScreen(int width, int height, float scale);

    void setGLContext(GLContext* context) { mGlContext = context; }
    GLContext* glContext() const { return mGlContext; }
    // Forwards to the context's applyState.
    void applyState(const GLPipelineState& state);

    void setLightPos(const Vec3f& v) { mLightPos = v; }
    void setLightColor(const Vec3f& v) { mLightColor = v; }
    void setLightFactors(const Vec3f& v) { mLightFactors = v; }
    void setAmbientColor(const Vec3f& v) { mAmbientColor = v; }
    void setSkyColor(const Vec3f& v) { mSkyColor = v; }

    Vec3f& lightPos() { return mLightPos; }
    Vec3f& lightColor() { return mLightColor; }
    Vec3f& lightFactors() { return mLightFactors; }
    Vec3f& ambientColor() { return mAmbientColor; }
    Vec3f& eyePos() { return mEyePos; }
    Vec3f& up() { return mUp; }
    Vec3f& viewDir() { return mViewDir; }
    Vec3f skyColor() const { return mSkyColor; }

    Mat4f& screenMatrix() { return mScreenMatrix; }
    Mat4f& viewProj() { return mViewProj; }
    int screenWidth() const { return mScreenWidth; }
    int screenHeight() const { return mScreenHeight; }
    float screenScale() const { return mScreenScale; }
    float fov() const { return mFov; }
    float aspect() const { return mAspect; }
    float* aspectFactors() { return mAspectFactors; }
    // Six planes of (normal x, y, z, d) in Plane order; normals point into
    // the frustum.
    float* frustumPlanes() { return frustum; }

    // 0 outside, 1 inside, 2 cut by a plane. The planes are tried in order
    // and the first that cuts the sphere answers 2.
    int sphereInFrustum(const Vec3f& center, float radius) const;
    // 0 outside, 1 not outside. margin is taken off the near plane's
    // distance.
    int boxInFrustum(float xLow, float xHigh, float yLow, float yHigh, float zLow, float zHigh, float margin) const;

    void addLight(const RefPtr<Light>& light, bool second);
    int lightCount(bool second) const { return int(mLights[second ? 1 : 0].size()); }
    // The arrays hold at least lightCount(second) elements.
    void getLightPositions(Vec3f* out, bool second) const;
    void getLightColors(Vec3f* out, bool second) const;
    void getLightStrengths(float* out, bool second) const;
    LightList& lights(bool second) { return mLights[second ? 1 : 0]; }

    GLContext* mGlContext;
    Mat4f mScreenMatrix;
    Mat4f projection;
    Mat4f view;
    Mat4f mViewProj;
    Vec3f mSkyColor;
    float mFov;
    float mAspect;
    Vec3f mEyePos;
    Vec3f mLightPos;
    // Passed to mesh shaders as "u_lightDir"; nothing sets it.
    Vec3f auxVector1;
    Vec3f mLightColor;
    // Passed to mesh shaders as "u_flasherLightPos" and "u_flasherLightCol";
    // nothing sets them.
    Vec3f auxVector2;
    Vec3f auxVector3;
    Vec3f mLightFactors;
    Vec3f mAmbientColor;
    Vec3f mUp;
    Vec3f mViewDir;
    Vec3f right;
    // Scene-file bits that are drawn (bits 0 to 20).
    uint32_t fileMask;
    float mAspectFactors[2];
    int32_t mScreenWidth;
    int32_t mScreenHeight;
    float mScreenScale;
    float nearPlane;
    float farPlane;
    float frustum[kPlaneCount * 4];
    bool frustumReady;
    // Set while a cube map renders its faces: objects that must not show in
    // reflections test it.
    bool reflectionPass = false;
    LightList mLights[2];
};
