/*
 * Places and draws the moon and highlights the deep-sky meshes. rise fixes the arc: a base point
 * kDistance out at the azimuth, a horizontal axis perpendicular to it, and a time window from the
 * current clock to end. angle eases between from and to over that window, and currentPosition
 * rotates base about the axis by that angle. render poses every mesh at that point each frame and
 * picks the glow program in the glare pass.
 */
#include "Graphics/Moon.h"

#include "Mat4f"
#include "Vec4f"
#include "core/Easing.h"
#include "graphics/MeshParseHelper.h"
#include "graphics/RenderInfo.h"

namespace {

Vec3f transformPoint(const Mat4f& m, const Vec3f& p) {
    Vec4f r = m * Vec4f(p.x, p.y, p.z, 1.0f);
    return Vec3f(r.x, r.y, r.z);
}

}  // namespace

float AstroMeshes::highlight(float skyClock) const {
    // The highlight reaches intensity once skyClock is past start + duration.
    return intensity * squaredStep(start, start + duration, skyClock);
}

void AstroMeshes::render(RenderInfo& info, float skyClock, float alpha) {
    float value = highlight(skyClock) * alpha;
    for (RefPtr<MeshGraphics>& mesh : meshes) {
        mesh->setHilite(true, value);
        mesh->render(info);
    }
}

int Moon::init(System* system, GLContext*, GraphicsEngine* engine) {
    MeshParseHelper::parse(String("moon.xml"), system, engine, meshes);
    return 0;
}

void Moon::rise(float azimuth, float fromAngle, float toAngle, float riseSpeed) {
    // An azimuth of 0 puts base at (200, 0, 0).
    base = transformPoint(Mat4f::rotation(Vec3f(0.0f, 0.0f, 1.0f), azimuth), Vec3f(kDistance, 0.0f, 0.0f));
    active = true;
    speed = riseSpeed;
    // The axis is horizontal and perpendicular to base, so rotating base about it lifts the moon
    // in a vertical plane.
    axis = cross(base, Vec3f(0.0f, 0.0f, 1.0f));
    start = clock;
    from = fromAngle;
    to = toAngle;
    range = to - from;
    // Without a positive speed the rise would take forever (or end before
    // it starts): the moon is at its final angle at once.
    end = speed > 0.0f ? range / speed + start : start;
    // The light lies 300 units along the reversed direction of the final position, shifted 1000
    // units along the axis.
    lightPos = normalize(transformPoint(Mat4f::rotation(axis, to), base)) * -300.0f + normalize(axis) * 1000.0f;
}

float Moon::angle() const {
    // When the window is empty the smoothstep is skipped and the final angle holds.
    if (end <= start) return to;
    return smoothStep(start, end, clock) * range + from;
}

Vec3f Moon::currentPosition() const { return transformPoint(Mat4f::rotation(axis, angle()), base); }

void Moon::render(RenderInfo& info, bool glare) {
    static const String kGlowProgram("MoonGlow");
    // The lit copy carries the glow light, and the caller's info keeps its own light.
    RenderInfo lit(info);
    lit.setLightColor(glowColor);
    lit.setLightPos(lightPos);
    Vec3f p = currentPosition();
    for (RefPtr<MeshGraphics>& mesh : meshes) {
        mesh->setRotation(Vec4f(0.0f, 0.0f, 1.0f, 4.0f * clock));
        mesh->setPosition(p);
        mesh->setScale(Vec3f(size, size, size));
        if (glare) {
            mesh->setColor(Vec4f(glowColor.x, glowColor.y, glowColor.z, 1.0f));
            mesh->renderWithShader(lit, kGlowProgram);
        } else {
            mesh->render(lit);
        }
    }
}
