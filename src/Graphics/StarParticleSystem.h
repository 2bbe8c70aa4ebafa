#pragma once
// StarParticleSystem: a large static set of stars drawn as textured points.
// The stars sit in eight octant buckets (index 4a + 2b + c, a = 1 for
// x >= 0, b for y >= 0, c for z >= 0), each its own static vertex buffer, so
// that a frame skips the octants outside the view and draws only a leading
// fraction of each visible bucket. A system carries the program of the
// ordinary and glare passes, its "_material" twin for the deferred material
// channel and, with multiple render targets, its "_colormaterial" twin.
//
// The owner fills the buckets: records appended, uploaded with
// GL_STATIC_DRAW, vertexCount set and the record lists emptied.
#include "HashMap"
#include "RefPtr"
#include "String"
#include "Vec3f"
#include "Vector"
#include "gl/GLBuffer.h"
#include "gl/GLVertexArray.h"
#include "gl/ShaderAttribute.h"
#include "gl/ShaderProgram.h"
#include "gl/Uniform.h"

class GLContext;
class RenderInfo;
class System;
class Texture;

// One star in a buffer: 16 bytes.
struct StarVertex {
    Vec3f position;
    float size = 1.0f;
};

// One supernova in a buffer: 28 bytes.
struct SupernovaVertex {
    Vec3f position;
    float size = 1.0f;
    Vec3f color;
};

// A star program and its handles; all empty when the program did not build.
class StarShader {
public:
    StarShader(System* system, GLContext* context, const String& name);

    RefPtr<ShaderProgram> program;
    ShaderAttribute aVertex;
    ShaderAttribute aSize;
    ShaderAttribute aColor;
    Uniform<Mat4f> uViewProj;
    Uniform<int> uSampler;
    Uniform<Vec3f> uColor;
    Uniform<Vec4f> uMaterial;
    Uniform<float> uSize;
};

// The stars of one octant.
class StarBucket {
public:
    StarBucket() : vertexArrays(17) { buffer.create(); }

    Vector<StarVertex> stars;
    Vector<SupernovaVertex> supernovae;
    int vertexCount = 0;
    GLVertexBuffer buffer;
    // One vertex-array object per program that has drawn the bucket.
    HashMap<RefPtr<StarShader>, RefPtr<GLVertexArray>> vertexArrays;
};

class StarParticleSystem {
public:
    static constexpr int kBuckets = 8;
    // Half the edge of an octant's culling box, and the slack of the test.
    static constexpr float kOctantExtent = 200.0f;
    static constexpr float kOctantSlack = 150.0f;

    // Loads the program name, name + "_material" and, with multiple render
    // targets, name + "_colormaterial", then the point sprite.
    StarParticleSystem(System* system, GLContext* context, const String& name, const String& texture, int textureFlags);

    // Draws fraction of every visible bucket with the main, the material or
    // the colour-material program; brightness scales the stars' colour and
    // scale the whole field about the origin.
    void draw(RenderInfo& info, float fraction, float brightness, float scale);
    void drawMaterial(RenderInfo& info, float fraction, float brightness, float scale);
    void drawColorMaterial(RenderInfo& info, float fraction, float brightness, float scale);

    // Whether the octant's fixed box (200 units on each axis from the
    // origin) is not outside the view.
    static bool isOctantVisible(RenderInfo& info, int a, int b, int c);
    // The bucket a point belongs to.
    static int octantOf(const Vec3f& p) { return (p.x >= 0 ? 4 : 0) + (p.y >= 0 ? 2 : 0) + (p.z >= 0 ? 1 : 0); }

    // Uploads every bucket's records and frees them on the CPU side.
    void upload(GLContext* context);

    RefPtr<StarShader> program;
    RefPtr<StarShader> materialProgram;
    RefPtr<StarShader> colorMaterialProgram;
    RefPtr<Texture> texture;
    RefPtr<StarBucket> buckets[kBuckets];
    bool supernova = false;

private:
    void draw(RenderInfo& info, const RefPtr<StarShader>& shader, float fraction, float brightness, float scale);
};
