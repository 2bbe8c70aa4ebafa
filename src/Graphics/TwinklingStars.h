#pragma once
// TwinklingStars: a small set of stars that flash one after another. Each
// star is a camera-facing quad of size 0 at rest that swells to 5 and back
// during a short twinkle, once per cycle of about two seconds, the stars'
// twinkles spread evenly over the cycle. The night sky owns one, animates
// it from its Twinkling level on and draws it at that level.
#include <cstdint>

#include "RefPtr"
#include "String"
#include "Vec2f"
#include "Vec3f"
#include "Vector"
#include "gl/GLBuffer.h"
#include "gl/GLVertexArray.h"
#include "gl/ShaderAttribute.h"
#include "gl/ShaderProgram.h"
#include "gl/Texture.h"
#include "gl/Uniform.h"

class GLContext;
class RenderInfo;
class System;

// One corner of a star's quad: 32 bytes.
struct TwinkleVertex {
    Vec3f position;
    Vec2f texcoord;
    Vec2f screen;
    float size = 0.0f;
};

// The schedule of one star.
struct TwinkleState {
    int32_t twinkling = 0;
    float duration = 1.0f;
    float nextTime;
    float startTime;
    TwinkleState();
};

class TwinkleShader {
public:
    TwinkleShader(System* system, GLContext* context, const String& name);

    RefPtr<ShaderProgram> program;
    ShaderAttribute aVertex;
    ShaderAttribute aTexcoord;
    ShaderAttribute aScreen;
    ShaderAttribute aSize;
    Uniform<Mat4f> uViewProj;
    Uniform<int> uSampler;
    Uniform<Vec3f> uCamVecUp;
    Uniform<Vec3f> uCamVecRight;
};

class TwinkleField {
public:
    TwinkleField();

    // n stars at random directions on a sphere of the radius; star i's
    // first twinkle is due at (i / n) x interval.
    void generate(int n, float radius);
    // Sends the vertices (dynamic) and the indices (static) whole.
    void upload(GLContext* context);
    // Advances the clock and the twinkles; uploads when a size changed.
    void update(GLContext* context, float dt);
    // Ends a twinkle: the next slot at or after clock, a new duration.
    void reschedule(TwinkleState& s, float now);

    Vector<TwinkleVertex> vertices;
    Vector<TwinkleState> states;
    Vector<unsigned short> indices;
    int drawCount = 0;
    GLVertexBuffer vertexBuffer;
    GLIndexBuffer indexBuffer;
    GLVertexArray vertexArray;
    float clock = 0.0f;
    float baseSize = 0.0f;
    float sizeAmplitude = 5.0f;
    int halfCount = 0;
    float interval = 0.0f;
    // Uploads so far (for the tests: only steps that change a size upload).
    int uploads = 0;
};

class TwinklingStars {
public:
    // Six 16-bit indices per star: 10922 stars need 65532 of them.
    static constexpr int kMaxStars = 10922;
    static constexpr float kRadius = 380.0f;

    virtual ~TwinklingStars() {}
    // Draws the stars added to the frame scaled by alpha.
    virtual void render(RenderInfo& info, float alpha);
    virtual String getName() { return name; }

    // Loads the program "twinkle" and "twinkle.png" and makes count stars
    // (at most kMaxStars, with a log line above).
    void init(GLContext* context, System* system, int count);
    void animate(float dt);

    String name;
    GLContext* glContext = nullptr;
    RefPtr<TwinkleShader> shader;
    RefPtr<Texture> texture;
    RefPtr<TwinkleField> field;
};
