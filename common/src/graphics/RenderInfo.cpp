/*
 * Builds the camera and screen state that draws read. setCamera derives a perspective projection,
 * an orthogonal eye basis, view and view-projection matrices, and six frustum planes from the
 * corners of the near and far rectangles. The culling tests read only those planes, and until
 * setCamera has run they answer 1 with an error logged. setScreen maps layout units to clip space.
 */
#include "graphics/RenderInfo.h"

#include <cmath>

#include "core/Log.h"
#include "gl/GLContext.h"

namespace {

const double kPi = 3.14159265358979323846;

// The plane through p1, p2, p3 with normal (p3 - p2) x (p1 - p2).
void setPlane(float* plane, const Vec3f& p1, const Vec3f& p2, const Vec3f& p3) {
    // For the corner orders used in setCamera the normal points inward, and d = -n·p1 makes n·c +
    // d the signed distance of c.
    Vec3f n = normalize(cross(p3 - p2, p1 - p2));
    plane[0] = n.x;
    plane[1] = n.y;
    plane[2] = n.z;
    plane[3] = -dot(n, p1);
}

}  // namespace

// fileMask starts with all 21 file bits set, so every scene file is drawn.
RenderInfo::RenderInfo()
    : mGlContext(nullptr),
      mSkyColor(0.0f),
      mFov(0.0f),
      mAspect(0.0f),
      mLightColor(1.0f),
      fileMask(0x1fffff),
      mScreenWidth(1),
      mScreenHeight(1),
      mScreenScale(1.0f),
      nearPlane(0.0f),
      farPlane(0.0f),
      frustumReady(false) {
    mScreenMatrix.identity();
    projection.identity();
    view.identity();
    mViewProj.identity();
    // A camera derives its aspect from these before the first setScreen.
    mAspectFactors[0] = 1.0f;
    mAspectFactors[1] = 1.0f;
    for (float& f : frustum) f = 0.0f;
}

void RenderInfo::setCamera(const Vec3f& eye, const Vec3f& direction, const Vec3f& upHint, float nearDist, float farDist,
                           float fovDegrees, float aspectRatio) {
    mFov = fovDegrees;
    mAspect = aspectRatio;
    nearPlane = nearDist;
    farPlane = farDist;

    // f is the cotangent of half the vertical fov: fov 90, aspect 2, near 1 and far 3 give m[0]
    // 0.5, m[5] 1, m[10] -2 and m[14] -3.
    float f = float(1.0 / std::tan(double(fovDegrees) * kPi / 180.0 * 0.5));
    for (float& e : projection.m) e = 0.0f;
    projection.m[0] = f / aspectRatio;
    projection.m[5] = f;
    projection.m[10] = float((double(nearDist) + double(farDist)) / (double(nearDist) - double(farDist)));
    projection.m[11] = -1.0f;
    projection.m[14] = float(2.0 * double(farDist) * double(nearDist) / (double(nearDist) - double(farDist)));

    mEyePos = eye;
    mViewDir = normalize(direction);
    // mUp is rebuilt from right and the view direction, which keeps the basis orthogonal when
    // upHint is not perpendicular to the direction.
    right = normalize(cross(mViewDir, upHint));
    mUp = normalize(cross(right, mViewDir));
    view = Mat4f::lookAt(eye, eye + mViewDir, mUp);
    mViewProj = projection * view;

    float t = float(std::tan(double(fovDegrees) * 0.5 * kPi / 180.0));
    float hn = t * nearDist;
    float wn = hn * aspectRatio;
    float hf = t * farDist;
    float wf = hf * aspectRatio;
    Vec3f nc = eye + mViewDir * nearDist;
    Vec3f fc = eye + mViewDir * farDist;
    Vec3f ntl = nc + mUp * hn - right * wn;
    Vec3f ntr = nc + mUp * hn + right * wn;
    Vec3f nbl = nc - mUp * hn - right * wn;
    Vec3f nbr = nc - mUp * hn + right * wn;
    Vec3f ftl = fc + mUp * hf - right * wf;
    Vec3f ftr = fc + mUp * hf + right * wf;
    Vec3f fbl = fc - mUp * hf - right * wf;
    Vec3f fbr = fc - mUp * hf + right * wf;

    // The corner orders turn every normal inward; the near plane's normal comes out as the view
    // direction.
    setPlane(frustum + 4 * kNear, ntl, ntr, nbr);
    setPlane(frustum + 4 * kFar, ftr, ftl, fbl);
    setPlane(frustum + 4 * kLeft, ftl, ntl, nbl);
    setPlane(frustum + 4 * kRight, ftr, fbr, nbr);
    setPlane(frustum + 4 * kTop, ftr, ntr, ntl);
    setPlane(frustum + 4 * kBottom, fbr, fbl, nbl);
    frustumReady = true;
}

void RenderInfo::setScreen(int width, int height, float scale) {
    // A minimised window reports a height of 0; 1 keeps the matrix finite.
    if (height == 0) height = 1;
    mScreenWidth = width;
    mScreenHeight = height;
    mScreenScale = scale;
    float a = float(width) / float(height);

    // Columns 0 and 1 are scaled so that x' = 2x - 1 and y' = 1 - 2a y. For 800 x 400 (a = 2), x
    // from 0 to 1 maps to -1..1 and y from 0 to 0.5 maps to 1..-1.
    mScreenMatrix = Mat4f::translation(Vec3f(-1.0f, 1.0f, 0.0f));
    for (int i = 0; i < 4; ++i) {
        mScreenMatrix.m[i] *= 2.0f;
        mScreenMatrix.m[4 + i] *= -2.0f * a;
    }
    // This makes a transformed point's w equal 1 + 0.05 z, so its position is divided by that.
    mScreenMatrix.m[11] = 0.05f;

    mAspectFactors[0] = 1.0f;
    mAspectFactors[1] = 1.0f / a;
}

int RenderInfo::sphereInFrustum(const Vec3f& c, float r) const {
    if (!frustumReady) {
        logError("Frustum is not ready!");
        return 1;
    }
    for (int i = 0; i < kPlaneCount; ++i) {
        const float* p = frustum + 4 * i;
        float s = p[0] * c.x + p[1] * c.y + p[2] * c.z + p[3];
        // s is the centre's signed distance: with r 1, s -2 answers 0 and s 0.5 answers 2.
        if (s < -r) return 0;
        if (s < r) return 2;
    }
    return 1;
}

int RenderInfo::boxInFrustum(float xLow, float xHigh, float yLow, float yHigh, float zLow, float zHigh,
                             float margin) const {
    if (!frustumReady) {
        logError("Frustum is not ready!");
        return 1;
    }
    for (int i = 0; i < kPlaneCount; ++i) {
        const float* p = frustum + 4 * i;
        // The corner farthest along the normal is tested; when even it lies on or behind the
        // plane, the box is outside.
        float x = p[0] > 0.0f ? xHigh : xLow;
        float y = p[1] > 0.0f ? yHigh : yLow;
        float z = p[2] > 0.0f ? zHigh : zLow;
        float s = p[0] * x + p[1] * y + p[2] * z + p[3];
        // A box must pass the near plane by more than margin: one reaching 0.5 past it with margin
        // 0.5 is culled.
        if (i == kNear) s -= margin;
        if (s <= 0.0f) return 0;
    }
    return 1;
}

void RenderInfo::applyState(const GLPipelineState& state) {
    if (!mGlContext) {
        logError("RenderInfo::applyState: no GL context to apply the state to");
        return;
    }
    mGlContext->applyState(state);
}

void RenderInfo::addLight(const RefPtr<Light>& light, bool second) { mLights[second ? 1 : 0].push_back(light); }

void RenderInfo::getLightPositions(Vec3f* out, bool second) const {
    const LightList& list = mLights[second ? 1 : 0];
    for (size_t i = 0; i < list.size(); ++i) out[i] = list[i]->position;
}

void RenderInfo::getLightColors(Vec3f* out, bool second) const {
    const LightList& list = mLights[second ? 1 : 0];
    for (size_t i = 0; i < list.size(); ++i) out[i] = list[i]->color;
}

void RenderInfo::getLightStrengths(float* out, bool second) const {
    const LightList& list = mLights[second ? 1 : 0];
    for (size_t i = 0; i < list.size(); ++i) out[i] = list[i]->strength;
}
