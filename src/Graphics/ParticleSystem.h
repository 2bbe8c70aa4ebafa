#pragma once
// ParticleSystem: a pool of point-sprite particles whose motion and colour
// the vertex shader computes from each particle's birth record (start time,
// start position, velocity); the CPU writes a particle only when it is born.
//
// Two uses:
// - the scene element "ParticleSystem": a continuous emitter of 100000
//   particles that, while active, respawns dead particles at its emitter
//   position at 10000 particles per second;
// - a burst emitter that an owner prepares with setup, fills with emit or
//   emitFrom, advances and draws itself.
// As a glare generator it draws itself at half size and half fade.
//
// The element respawns the dead particles of lowest index, as a scan of the
// pool from index 0 would, through a queue that knows which particles died
// since the last frame, and uploads only the range it rewrote.
//
// The element's pool (3.2 MB on the CPU and as much in GL) is not made at
// load: its owner asks for it ahead with preparePool, and the following
// animate steps fill and upload it a part at a time; switching the element
// on fills whatever is left at once, so it never runs on a partial pool.
#include <cstdint>
#include <functional>
#include <random>

#include "Graphics/ParticleRespawnQueue.h"
#include "Mat4f"
#include "RefPtr"
#include "String"
#include "Vec3f"
#include "Vector"
#include "gl/GLBuffer.h"
#include "gl/GLVertexArray.h"
#include "gl/ShaderAttribute.h"
#include "gl/Uniform.h"
#include "graphics/Animatable.h"
#include "graphics/GraphicsObject.h"
#include "graphics/IGlareRenderer.h"

class ShaderProgram;
class Texture;
class TreeBuilder;

// One vertex of the particle buffer.
struct Particle {
    float startTime;  // seconds on the system's clock
    Vec3f velocity;
    Vec3f startPos;
    float param;
};
static_assert(sizeof(Particle) == 32, "a particle is 32 bytes in the vertex buffer");

struct ParticleGeometry {
    GLVertexBuffer vertexBuffer;
    GLVertexArray vao;
    Vector<Particle, 10> particles;
};

// A particle program and its inputs; the optional ones may be missing.
struct ParticleProgram {
    RefPtr<ShaderProgram> program;
    ShaderAttribute startTime;
    ShaderAttribute velocity;
    ShaderAttribute startPos;
    ShaderAttribute param;  // optional
    Uniform<Mat4f> viewProj;
    Uniform<int> sampler;  // optional
    Uniform<float> time;
    Uniform<Vec3f> startColor;  // optional
    Uniform<Vec3f> stopColor;   // optional
    Uniform<float> invMaxAge;   // optional
    Uniform<float> pointSize;
    Uniform<float> fade;  // optional

    // The context's program of that name with its inputs looked up; null
    // (logged) when the program cannot be had.
    static RefPtr<ParticleProgram> load(System* system, GLContext* context, const String& name);
};

class ParticleSystem : public AnimatedGraphicsObject, public IGlareRenderer {
public:
    static constexpr uint32_t kElementParticles = 100000;
    // Dead particles a step of preparePool fills and uploads (0.8 MB).
    static constexpr uint32_t kPoolStep = 25000;
    // Loaded with these texture flags.
    static constexpr uint32_t kTextureFlags = 3860;

    ParticleSystem();
    ~ParticleSystem() override;
    ParticleSystem(const ParticleSystem&) = delete;
    ParticleSystem& operator=(const ParticleSystem&) = delete;

    // Full size.
    void render(RenderInfo& info) override { draw(info, false); }
    // The scene element: program "particle", texture "ember.png",
    // registration with the engine; its pool is owed (see preparePool).
    int initialize(System* system, GLContext* context, GraphicsEngine* engine, TreeVisitor& visitor,
                   bool flag) override;
    const Vec3f* getPosition() override { return &emitter; }
    // Half size, half fade.
    void renderGlare(RenderInfo& renderInfo) override { draw(renderInfo, true); }
    void setGlareColor(const Vec3f& color) override { glareColor = color; }
    const Vec3f* getGlareColor() override { return &glareColor; }
    // Fills the next part of an owed pool after preparePool; respawns dead
    // particles at the emitter while active.
    void animate(float dt) override;
    int serialize(TreeBuilder& builder);
    int deSerialize(TreeVisitor& visitor, bool flag);

    // A burst emitter of n particles living maxAge seconds, drawn with the
    // named program and driven by its owner (not registered). Returns n.
    int setup(System* system, GraphicsEngine* engine, const String& programName, int n, float maxAge);
    // Up to n particles along the segment from .. to, born timeOffset after
    // the clock; the number emitted.
    int emit(int n, const Vec3f& from, const Vec3f& to, float timeOffset);
    // The same with a start position and a velocity from each generator per
    // particle; 0 when either is not set.
    int emitFrom(int n, const std::function<Vec3f()>& positions, const std::function<Vec3f()>& velocities,
                 float timeOffset);
    // Moves the clock; whether any particle in use is still alive.
    bool advance(float dt);
    // Sets the clock to time (also back) and draws.
    void renderAt(RenderInfo& renderInfo, bool half, float time);
    // Switching on fills an owed pool first.
    void setActive(bool on);
    // The element's pool of maxParticles dead particles is filled over the
    // following animate steps, kPoolStep a step. Nothing when none is owed.
    void preparePool();
    // Fills and uploads what is left of an owed pool now.
    void fillPool();
    // The element's pool is still (partly) to be filled.
    bool poolOwed() const { return owedPool; }
    void setColors(const Vec3f& start, const Vec3f& stop) {
        startColor = start;
        stopColor = stop;
    }
    void setEmitterPosition(const Vec3f& position) { emitter = position; }
    void setPointSize(float size) { pointSize = size; }
    // Seeds the respawn generator (the element seeds it once from the
    // system's random device).
    void seedRandom(uint32_t seed) { generator.seed(seed); }

    // "u_pointSize" for a viewer at distance d from the origin.
    float pointSizeAt(float d, float screenScale, bool half) const;
    // "u_fade" for a viewer at distance d from the origin.
    float fadeAt(float d, bool half) const;

    Vec3f glareColor{0.0f, 0.0f, 0.0f};
    Vec3f emitter{0.0f, 0.0f, 0.0f};
    GLContext* context = nullptr;
    RefPtr<ParticleGeometry> geometry;
    RefPtr<ParticleProgram> program;
    Vec3f startColor{0.0f, 0.0f, 0.0f};
    Vec3f stopColor{0.0f, 0.0f, 0.0f};
    RefPtr<Texture> texture;
    uint32_t maxParticles = kElementParticles;
    uint32_t count = 0;
    float pointSize = 1.0f;
    float maxDistance = 10.0f;
    float fade = 1.0f;
    float minPointSize = 0.5f;
    float clock = 0.0f;
    float respawnCarry = 0.0f;
    float maxAge = 5.0f;
    float respawnRate = 10000.0f;
    Vector<RefPtr<Token>, 10> tokens;
    bool active = false;
    float pointSizeScale = 1.0f;

private:
    void draw(RenderInfo& renderInfo, bool half);
    // One uniform number in [0, 1) from two outputs of the generator.
    double uniform();
    void respawn(Particle& p);
    // Writes particles first .. end - 1 into the vertex buffer.
    void uploadRange(uint32_t first, uint32_t end);
    void uploadAll();
    void makeGeometry(GraphicsEngine* engine);
    void loadProgramAndTexture(System* system, const String& programName);
    void releaseGeometry();
    // Appends up to n dead particles to an owed pool and uploads them; the
    // first part gives the vertex buffer the whole pool's size.
    void fillPoolPart(uint32_t n);

    std::mt19937 generator;
    bool owedPool = false;
    bool preparingPool = false;
    ParticleRespawnQueue respawnQueue;
    // The queue must be built again before it is used: the pool was written
    // by other code or the clock went back.
    bool queueStale = true;
    float queueClock = 0.0f;
};
