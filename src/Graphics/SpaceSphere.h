#pragma once
// SpaceSphere: the backdrop of the night sky's last level, a sphere of
// radius 500 around the origin textured with a cube map generated once from
// fractal noise and tinted into a blue nebula with purple and pale
// highlights. Three programs draw it: "space_sphere" for the picture,
// "color" for the deferred material channel and "space_sphere_colmat" for
// the multiple-render-target pass.
#include <atomic>
#include <cstdint>
#include <memory>

#include "HashMap"
#include "RefPtr"
#include "Vec3f"
#include "Vec4f"
#include "gl/GLVertexArray.h"
#include "gl/ShaderAttribute.h"
#include "gl/ShaderProgram.h"
#include "gl/Uniform.h"

class Geo;
class GLContext;
class PlanetNoiseTexture3d;
class PlanetParams;
class RenderInfo;
class System;
class Texture;
class WorkerThread;

// The generated cube texture. The CPU faces live only until they are
// uploaded.
class SpaceCubeMap {
public:
    // Noise values of 6 x size x size texels and their colours, uploaded at
    // once.
    static RefPtr<SpaceCubeMap> create(GLContext* context, const RefPtr<PlanetParams>& params, int size);
    // The same faces made later: nothing is computed until computeAhead or
    // upload.
    static RefPtr<SpaceCubeMap> createDeferred(const RefPtr<PlanetParams>& params, int size);
    ~SpaceCubeMap();

    // Starts computing the faces on a worker of the map's own (once; no-op
    // when they are computed or uploaded already).
    void computeAhead();
    // True when the faces wait for their upload (the worker is done).
    bool computed() const { return facesReady.load(std::memory_order_acquire); }
    // Makes the texture: waits for the worker when it still computes, or
    // computes the faces here when no worker was started; then uploads them
    // and frees them. Nothing when the texture exists.
    void upload(GLContext* context);

    // The direction of texel (row j, column k) of face i for edge n.
    static Vec3f direction(int face, int j, int k, int n);
    // The RGB bytes of a normalised noise value.
    static void colorOf(float value, uint8_t rgb[3]);
    // Fills six faces of n x n values with the fractal noise and normalises
    // them against the running minimum (from 1) and maximum (from 0).
    static void computeValues(const PlanetNoiseTexture3d& noise, const PlanetParams& params, int n, float* faces[6]);

    RefPtr<Texture> texture;
    int size = 0;
    RefPtr<PlanetNoiseTexture3d> noise;
    RefPtr<PlanetParams> params;

private:
    // Fills pixels with the coloured faces; runs on the worker or in upload.
    void computePixels();

    std::unique_ptr<uint8_t[]> pixels;
    std::atomic<bool> facesReady{false};
    RefPtr<WorkerThread> worker;
};

class SpaceSphereShader {
public:
    SpaceSphereShader(System* system, GLContext* context, const String& name);

    RefPtr<ShaderProgram> program;
    ShaderAttribute aVertex;
    Uniform<Mat4f> uViewProj;
    Uniform<Vec4f> uColor;
    Uniform<Vec4f> uMaterial;
    Uniform<int> uSampler;
};

class SpaceSphere {
public:
    static constexpr float kRadius = 500.0f;

    // With deferCubeMap the cube map's faces wait for its computeAhead, or
    // for the first draw that samples them.
    static RefPtr<SpaceSphere> create(System* system, GLContext* context, int size, bool deferCubeMap = false);
    ~SpaceSphere();

    void renderColor(RenderInfo& info, const Vec3f& colour);
    void renderMaterial(RenderInfo& info);
    void renderColorMaterial(RenderInfo& info, float f);
    void render(RenderInfo& info, const Vec4f& value, const RefPtr<SpaceSphereShader>& shader);

    RefPtr<SpaceCubeMap> cubeMap;
    RefPtr<Geo> geometry;
    Vec4f material{0.0f, 0.0f, 0.0f, 1.0f};
    RefPtr<SpaceSphereShader> spaceProgram;
    RefPtr<SpaceSphereShader> colorProgram;
    RefPtr<SpaceSphereShader> colorMaterialProgram;
    HashMap<int, RefPtr<GLVertexArray>> vertexArrays{17};
};
