/*
 * Builds a 16 by 16 sphere once and colours every vertex by the z of its unit-sphere position,
 * then uploads it. render draws the first batch with depth writes off and clockwise front faces,
 * after the view-projection has scaled the sphere to a 400-unit dome moved 3 units down. The night
 * form halves its three constants, and the day form uses its own as they stand.
 */
#include "Graphics/SkySphere.h"

#include "Graphics/Geo.h"
#include "Graphics/GeoGen.h"
#include "Mat4f"
#include "core/Easing.h"
#include "gl/GLContext.h"
#include "gl/GLFunctions.h"
#include "gl/GLPipelineState.h"
#include "graphics/RenderInfo.h"
#include "graphics/VertexDraw.h"

const Vec3f SkySphere::kHorizon(0.40784314f, 0.2509804f, 0.41960785f);
const Vec3f SkySphere::kMiddle(0.27058825f, 0.2509804f, 0.41568628f);
const Vec3f SkySphere::kZenith(0.05490196f, 0.07058824f, 0.18431373f);

const Vec3f SkySphere::kDayHorizon(0.80f, 0.78f, 0.86f);
const Vec3f SkySphere::kDayMiddle(0.56f, 0.66f, 0.86f);
const Vec3f SkySphere::kDayZenith(0.28f, 0.45f, 0.78f);

// The night colours are halved, so kHorizon and the others are never drawn at their stored value.
Vec3f SkySphere::colorAt(float z) { return colorAt(z, kHorizon * 0.5f, kMiddle * 0.5f, kZenith * 0.5f); }

// Picks a colour by height: at or below z = 0 the horizon colour, below 0.3 a smoothStep blend
// from horizon to middle, below 0.8 a blend from middle to zenith, and above that the zenith. For
// z = 0.15 the middle colour's weight is smoothStep(0, 0.3, 0.15).
Vec3f SkySphere::colorAt(float z, const Vec3f& horizon, const Vec3f& middle, const Vec3f& zenith) {
    if (z <= 0.0f) return horizon;
    if (double(z) < 0.3) {
        float t = smoothStep(0.0f, 0.3f, z);
        return horizon * (1.0f - t) + middle * t;
    }
    if (double(z) < 0.8) {
        float t = smoothStep(0.3f, 0.8f, z);
        return middle * (1.0f - t) + zenith * t;
    }
    return zenith;
}

SkySphere::SkySphere(System* system, GLContext* context, bool daylight) {
    uniforms = RefPtr<UniformSet>(new UniformSet(system, context, String("skysphere")));
    uniforms->addAttributeByName(String("a_vertex"), false)
        .addAttributeByName(String("a_color"), false)
        .addMat4UniformByName(String("u_viewProj"), false)
        .addFloatUniformByName(String("u_fade"), false);
    geometry = GeoGen::mkSphere(RefPtr<VertexConfig>(new VertexConfig(0x11)), 16, 16, false, 1.0f, 1.0f);
    if (!geometry) return;
    for (RefPtr<GeoBuffer>& batch : geometry->buffers) {
        VertexVector& v = *batch->vertices;
        // Colours come from z before any scaling, so every vertex with z at or below 0 gets the
        // horizon colour.
        for (int i = 0; i < v.size(); ++i)
            v.setCol(i,
                     daylight ? colorAt(v.getPos(i).z, kDayHorizon, kDayMiddle, kDayZenith) : colorAt(v.getPos(i).z));
    }
    // Without a context the sphere stays on the CPU, and render stops at the missing GL data.
    if (context) geometry->upload(context);
}

SkySphere::~SkySphere() {}

void SkySphere::render(RenderInfo& info, float fade) {
    static const String kVertex("a_vertex"), kColor("a_color"), kViewProj("u_viewProj"), kFade("u_fade");
    GLContext* context = info.glContext();
    GLPipelineState state;
    state.setFrontFace(GL_CW);
    // Depth writes are off so the dome leaves the depth buffer to whatever is drawn after it.
    state.setDepthMask(false);
    uniforms->use();
    uniforms->setUniform(kFade, fade);
    // The scale applies first and then the shift, so the unit vertex (0, 0, 1) lands at (0, 0,
    // 397).
    uniforms->setUniform(kViewProj, info.viewProj() * Mat4f::translation(Vec3f(0.0f, 0.0f, -3.0f)) *
                                        Mat4f::scaling(Vec3f(400.0f, 400.0f, 400.0f)));
    // The program and its uniforms are set even when there is nothing to draw.
    if (!geometry || geometry->buffers.empty() || !context) return;
    GeoBuffer& batch = *geometry->buffers[0];
    if (!batch.glData) return;
    GeoGLData& d = *batch.glData;
    const VertexVector& v = *batch.vertices;
    VertexDraw(d.vertexBuffer.name(), d.indexBuffer.name(), v.strideBytes())
        .attribute(uniforms->findAttribute(kVertex), 3, uint64_t(v.posOffsetBytes()))
        .attribute(uniforms->findAttribute(kColor), 3, uint64_t(v.colOffsetBytes()))
        .elements(GL_TRIANGLES, batch.indices.count(), batch.indices.glType())
        .draw(context, d.vao, state, "DadozuRedez::SkySphere");
}
