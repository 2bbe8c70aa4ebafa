/*
 * Draws flames from a texture sheet of n x n frame cells. One static buffer holds one quad per
 * cell, and each layer is drawn by pointing the index offset at its current frame. init checks n,
 * loads the texture and program, builds the vertex and index arrays in memory and uploads them.
 * advance moves each layer's time and frame, and render draws every layer at the base point,
 * turned about z toward the eye and sized by layerSize. FlamesProgram only gathers the program's
 * attributes and uniforms by name.
 */
#include "Graphics/Flames.h"

#include <cmath>
#include <cstdlib>

#include "Mat4f"
#include "core/Log.h"
#include "gl/GLContext.h"
#include "gl/GLFunctions.h"
#include "gl/GLPipelineState.h"
#include "gl/Texture.h"
#include "gl/UniformSet.h"
#include "graphics/RenderInfo.h"
#include "graphics/VertexDraw.h"

namespace {

const uint32_t kSheetTextureFlags = 0xF14;
// 5 floats per vertex: position x, y, z, then u, v at byte 12.
const int kVertexStride = 20;

}  // namespace

FlamesProgram::FlamesProgram(System* system, GLContext* context, const String& programName) : name(programName) {
    uniforms = RefPtr<UniformSet>(new UniformSet(system, context, programName));
    uniforms->addAttributeByName(String("a_vertex"), true)
        .addTexCoordAttributeByName(String("a_texCoord"), true)
        .addMat4UniformByName(String("u_transform"), true)
        .addFloatUniformByName(String("u_opacity"), true)
        .addVec4UniformByName(String("u_color"), true);
}

FlamesProgram::~FlamesProgram() {}

FlamesGeometry::~FlamesGeometry() { freeArrays(); }

void FlamesGeometry::freeArrays() {
    if (vertices) std::free(vertices);
    if (indices) std::free(indices);
    vertices = nullptr;
    indices = nullptr;
}

void FlamesGeometry::build(int n) {
    freeArrays();
    const int frames = n * n;
    // 80 bytes per frame is 4 vertices of 20 bytes. For n 4: 16 frames, 1280 vertex bytes, 96
    // indices, 192 index bytes.
    vertexBytes = frames * 80;
    vertices = static_cast<float*>(std::malloc(size_t(vertexBytes)));
    indexCount = frames * 6;
    indexBytes = indexCount * 2;
    indices = static_cast<uint16_t*>(std::malloc(size_t(indexBytes)));
    if (!vertices || !indices) {
        logError("Flames: no memory for a %d x %d sheet", n, n);
        freeArrays();
        // With the arrays freed and the sizes zeroed, upload returns early and render finds empty
        // buffers, so nothing is drawn.
        vertexBytes = indexCount = indexBytes = 0;
        return;
    }
    const float step = 1.0f / float(n);
    for (int i = 0; i < frames; ++i) {
        // Cell i sits in column i % n and row i / n. For n 4 and i 6 that is column 2, row 1, so
        // uL is 0.5 and vT is 0.25.
        const float uL = step * float(i % n), vT = step * float(i / n);
        const float uR = uL + step, vB = vT + step;
        // The quad spans x -0.5 to 0.5 at y 0 and z 0 to 1, ordered top-left, top-right,
        // bottom-left, bottom-right. The top edge takes the cell's top v and the bottom edge its
        // bottom v.
        const float quad[20] = {-0.5f, 0.0f, 1.0f, uL, vT, 0.5f, 0.0f, 1.0f, uR, vT,
                                -0.5f, 0.0f, 0.0f, uL, vB, 0.5f, 0.0f, 0.0f, uR, vB};
        for (int k = 0; k < 20; ++k) vertices[i * 20 + k] = quad[k];
        const uint16_t b = uint16_t(4 * i);
        // Two triangles, (0, 1, 3) and (0, 3, 2), relative to the frame's first vertex. At n 128
        // the last base is 65532, and +3 gives 65535, which still fits 16 bits.
        const uint16_t idx[6] = {b, uint16_t(b + 1), uint16_t(b + 3), b, uint16_t(b + 3), uint16_t(b + 2)};
        for (int k = 0; k < 6; ++k) indices[i * 6 + k] = idx[k];
    }
}

void FlamesGeometry::upload(GLContext* ctx) {
    // The context is stored even when it is null.
    context = ctx;
    if (!ctx || !vertices) return;
    vertexBuffer.create();
    indexBuffer.create();
    // If either buffer could not be created, nothing is uploaded and render skips every draw.
    if (vertexBuffer.isEmpty() || indexBuffer.isEmpty()) return;
    vertexBuffer.bind(ctx);
    gl.BufferData(GL_ARRAY_BUFFER, vertexBytes, vertices, GL_STATIC_DRAW);
    indexBuffer.bind(ctx);
    gl.BufferData(GL_ELEMENT_ARRAY_BUFFER, indexBytes, indices, GL_STATIC_DRAW);
}

void FlamesGeometry::render(RenderInfo& info, FlamesProgram* program, const RefPtr<Texture>& texture,
                            const FlameLayer& layer, const Vec3f& position) {
    static const String kVertex("a_vertex"), kTexCoord("a_texCoord"), kTransform("u_transform");
    GLContext* ctx = info.glContext();
    if (!ctx || !program || vertexBuffer.isEmpty() || indexBuffer.isEmpty()) return;
    GLPipelineState state;
    // Additive blending without depth writes. Culling is off so that mirrored layers, with a
    // negative x scale, still show.
    state.setFrontFace(GL_CCW).setDepthMask(false).setBlend(true).setCullFace(false).setBlendFunc(GL_ONE, GL_ONE);
    UniformSet& u = *program->uniforms;
    u.use();
    float xScale, size;
    Flames::layerSize(layer, xScale, size);
    const float angle = Flames::facingAngle(position, info.eyePos());
    // The quad is scaled first, then turned about z, then moved to the base point, then projected.
    u.setUniform(kTransform, info.viewProj() * Mat4f::translation(position) *
                                 Mat4f::rotation(Vec3f(0.0f, 0.0f, 1.0f), angle) *
                                 Mat4f::scaling(Vec3f(xScale, size, size)));
    if (texture) state.setTexture(texture, GL_TEXTURE0);
    // Each frame owns 6 indices of 2 bytes, so its byte offset is frame * 12; frame 5 starts at
    // byte 60.
    VertexDraw(vertexBuffer.name(), indexBuffer.name(), kVertexStride)
        .attribute(u.findAttribute(kVertex), 3, 0)
        .attribute(u.findTexCoordAttribute(kTexCoord), 2, 12)
        .elements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, uint64_t(layer.frame) * 12u)
        .draw(ctx, vao, state, "Flames");
}

Flames::Flames() {}

Flames::~Flames() {}

int Flames::init(System* system, GLContext* ctx, const String& textureName, int n, const Vec3f& p) {
    context = ctx;
    position = p;
    gridSize = n;
    if (n < 1 || n > kMaxGridSize) {
        // A size of 0 would divide by zero and one above 128 overflows the
        // 16-bit indices: no sheet, no draws.
        logError("Flames: grid size %d is outside 1 to %d, the flames draw nothing", n, kMaxGridSize);
        gridSize = 0;
        return 0;
    }
    // The texture needs a context, but the program and geometry are built either way.
    if (ctx) texture = ctx->loadTexture(system, textureName, kSheetTextureFlags, String());
    program = RefPtr<FlamesProgram>(new FlamesProgram(system, ctx, String("Flames")));
    geometry = RefPtr<FlamesGeometry>(new FlamesGeometry());
    geometry->build(n);
    geometry->upload(ctx);
    return 0;
}

void Flames::addLayer(bool mirrored, float speed, float scale) {
    RefPtr<FlameLayer> layer(new FlameLayer());
    layer->mirrored = mirrored;
    layer->speed = speed;
    layer->scale = scale;
    layers.push_back(layer);
}

void Flames::advance(float dt) {
    const int frames = gridSize * gridSize;
    for (RefPtr<FlameLayer>& layer : layers) {
        // time counts frames: speed is frames per second.
        layer->time += layer->speed * dt;
        if (frames <= 0) continue;
        // Toward zero, then into 0 .. n^2 - 1 also for a negative time.
        int frame = int(std::fmod(double(layer->time), double(frames)));
        if (frame < 0) frame += frames;
        layer->frame = frame;
    }
}

float Flames::facingAngle(const Vec3f& p, const Vec3f& eye) {
    double dx = double(p.x) - double(eye.x), dy = double(p.y) - double(eye.y);
    const double len = std::sqrt(dx * dx + dy * dy);
    if (len > 0.0) {
        dx /= len;
        dy /= len;
    } else {
        // An eye straight above or below the base gives atan2(0, 0), which is 0, so the angle is
        // -90.
        dx = dy = 0.0;
    }
    // atan2(1, 0) is 90 degrees. Example: with the eye at the origin and the base at (0, 5), the
    // direction is (0, 1), so the result is 90 - 90 = 0.
    return float((std::atan2(dy, dx) - std::atan2(1.0, 0.0)) * 180.0 / M_PI);
}

void Flames::layerSize(const FlameLayer& layer, float& xScale, float& size) {
    // The size swings by 0.25 around the layer's scale as time advances; at a time near 157 the
    // sine is about 1, so the size is scale + 0.25.
    size = layer.scale + 0.25f * std::sin(0.01f * layer.time);
    xScale = layer.mirrored ? -size : size;
}

void Flames::render(RenderInfo& info) {
    // Nothing is drawn when init refused the grid size or has not run.
    if (!geometry || gridSize <= 0) return;
    for (RefPtr<FlameLayer>& layer : layers) geometry->render(info, program.get(), texture, *layer, position);
}
