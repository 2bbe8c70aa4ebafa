#pragma once
// Flames: the animated flames of the camp fire. One texture holds an n x n
// grid of flame frames; every layer plays all n^2 frames at its own rate and
// size, optionally mirrored, as one upright quad standing on the base point,
// turned about +z towards the viewer and blended additively.
//
// All frames live in one static vertex and index buffer: 4 vertices of
// 20 bytes (x, y, z, u, v) per frame, 6 16-bit indices per frame, so a frame
// change is only a different index offset. The grid size must lie in 1 to
// 128 (4 n^2 vertices must fit 16-bit indices); any other size is logged and
// the flames draw nothing.
#include <cstdint>

#include "RefPtr"
#include "String"
#include "Vec3f"
#include "Vector"
#include "gl/GLBuffer.h"
#include "gl/GLVertexArray.h"

class GLContext;
class RenderInfo;
class System;
class Texture;
class UniformSet;

// The binding of the program "Flames": "a_vertex", "a_texCoord",
// "u_transform" (the only one written), "u_opacity" and "u_color", all
// optional.
class FlamesProgram {
public:
    FlamesProgram(System* system, GLContext* context, const String& name);
    ~FlamesProgram();
    FlamesProgram(const FlamesProgram&) = delete;
    FlamesProgram& operator=(const FlamesProgram&) = delete;
    String name;
    RefPtr<UniformSet> uniforms;
};

// One animation over the sheet. time counts frames played and is never
// wrapped; frame is time modulo n^2, always in 0 .. n^2 - 1.
struct FlameLayer {
    float time = 0.0f;
    int frame = 0;
    float speed = 0.0f;
    float scale = 0.0f;
    bool mirrored = false;
};

class FlamesGeometry {
public:
    FlamesGeometry() {}
    ~FlamesGeometry();
    FlamesGeometry(const FlamesGeometry&) = delete;
    FlamesGeometry& operator=(const FlamesGeometry&) = delete;

    // Builds the quads of an n x n sheet (n in 1 .. 128).
    void build(int gridSize);
    void upload(GLContext* context);
    void render(RenderInfo& info, FlamesProgram* program, const RefPtr<Texture>& texture, const FlameLayer& layer,
                const Vec3f& position);

    int vertexBytes = 0;
    float* vertices = nullptr;
    int indexCount = 0;
    int indexBytes = 0;
    uint16_t* indices = nullptr;
    GLIndexBuffer indexBuffer;
    GLVertexBuffer vertexBuffer;
    GLVertexArray vao;
    GLContext* context = nullptr;

private:
    void freeArrays();
};

class Flames {
public:
    static constexpr int kMaxGridSize = 128;

    Flames();
    ~Flames();
    Flames(const Flames&) = delete;
    Flames& operator=(const Flames&) = delete;

    // Loads the sheet and the program and builds the quads. Returns 0.
    int init(System* system, GLContext* context, const String& textureName, int gridSize, const Vec3f& position);
    void addLayer(bool mirrored, float speed, float scale);
    void advance(float dt);
    void setPosition(const Vec3f& p) { position = p; }
    // One draw per layer, in the order they were added.
    void render(RenderInfo& info);

    // The facing angle in degrees for a viewer at eye: the horizontal
    // direction from the eye to the base point minus 90 degrees.
    static float facingAngle(const Vec3f& position, const Vec3f& eye);
    // The layer's height and width now (size) and its x scale, negative
    // when mirrored.
    static void layerSize(const FlameLayer& layer, float& xScale, float& size);

    RefPtr<FlamesProgram> program;
    RefPtr<Texture> texture;
    int gridSize = 0;
    GLContext* context = nullptr;
    Vector<RefPtr<FlameLayer>, 10> layers;
    RefPtr<FlamesGeometry> geometry;
    Vec3f position{0.0f, 0.0f, 0.0f};
};
