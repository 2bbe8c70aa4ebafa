#pragma once
// SpaceSphere: the backdrop of the night sky's last level, a sphere of
// radius 500 around the origin textured with a cube map generated once from
// fractal noise and tinted into a blue nebula with purple and pale
// highlights. Three programs draw it: "space_sphere" for the picture,
// "color" for the deferred material channel and "space_sphere_colmat" for
// the multiple-render-target pass.
#include <cstdint>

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

// The generated cube texture. The CPU faces live only during creation.
class SpaceCubeMap {
public:
    // Noise values of 6 x size x size texels and their colours.
    static RefPtr<SpaceCubeMap> create(GLContext* context, const RefPtr<PlanetParams>& params, int size);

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

    static RefPtr<SpaceSphere> create(System* system, GLContext* context, int size);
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
