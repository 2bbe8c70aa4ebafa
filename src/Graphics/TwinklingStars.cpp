/*
 * Runs a field of camera-facing star quads whose sizes pulse one star at a time.
 * TwinklingStars::init builds a TwinkleShader from the program "twinkle", loads a texture and
 * fills a TwinkleField with vertices, indices and one TwinkleState per star, then uploads them.
 * Each animate step calls TwinkleField::update, which advances the shared clock, starts, runs or
 * ends each star's twinkle, and re-uploads the vertices only when some size changed. render binds
 * that shader and draws every star as indexed triangles with additive blending scaled by alpha.
 */
#include "Graphics/TwinklingStars.h"

#include <cfloat>

#include "core/Easing.h"
#include "core/Log.h"
#include "core/Random.h"
#include "gl/GLContext.h"
#include "gl/GLFunctions.h"
#include "gl/GLPipelineState.h"
#include "gl/Texture.h"
#include "graphics/RenderInfo.h"
#include "graphics/VertexDraw.h"

namespace {

// Both tables list the corners in the same order, so corner k gets matching texture and screen
// values; the index pattern 0, 1, 2, 2, 3, 0 turns them into two triangles covering the quad.
const Vec2f kCornerTexcoord[4] = {Vec2f(0, 1), Vec2f(1, 1), Vec2f(1, 0), Vec2f(0, 0)};
const Vec2f kCornerScreen[4] = {Vec2f(-1, -1), Vec2f(1, -1), Vec2f(1, 1), Vec2f(-1, 1)};

// Half of randomUnit() plus 0.5, so each twinkle's length is drawn afresh at generation and at
// every reschedule.
float newDuration() { return float(0.5 * double(randomUnit()) + 0.5); }

}  // namespace

// FLT_MAX for both times means a default state is never due and its twinkle never ends until
// generate sets nextTime.
TwinkleState::TwinkleState() : nextTime(FLT_MAX), startTime(FLT_MAX) {}

TwinkleShader::TwinkleShader(System* system, GLContext* context, const String& name) {
    // With no context, or no program of that name, the method returns before any lookup, leaving
    // every attribute and uniform unbound.
    if (context) program = context->getProgram(system, name);
    if (!program) return;
    program->lookupAttribute<Vec3f>(String("a_vertex"), aVertex);
    program->lookupAttribute<Vec2f>(String("a_texcoord"), aTexcoord);
    program->lookupAttribute<Vec2f>(String("a_screen"), aScreen);
    program->lookupAttribute<float>(String("a_size"), aSize);
    program->lookupUniform(String("u_viewProj"), uViewProj);
    program->lookupUniform(String("u_sampler"), uSampler);
    program->lookupUniform(String("u_camVecUp"), uCamVecUp);
    program->lookupUniform(String("u_camVecRight"), uCamVecRight);
}

TwinkleField::TwinkleField() {
    vertexBuffer.create();
    indexBuffer.create();
}

void TwinkleField::generate(int n, float radius) {
    vertices.clear();
    states.clear();
    // Example: n = 10 gives halfCount 5 and interval 2, and n = 11 gives 5 and 2.2; the interval
    // is the cycle over which every star's twinkle falls once.
    halfCount = n / 2;
    // One star gives 1 / 0: an infinite interval, so it never twinkles.
    interval = float(n) / float(halfCount);
    for (int i = 0; i < n; ++i) {
        Vec3f p = randomUnitVector() * radius;
        for (int k = 0; k < 4; ++k) {
            TwinkleVertex v;
            v.position = p;
            v.texcoord = kCornerTexcoord[k];
            v.screen = kCornerScreen[k];
            v.size = baseSize;
            vertices.push_back(v);
        }
        // The largest base, 4 x 10921 = 43684 at kMaxStars, still fits an unsigned short.
        const unsigned short b = (unsigned short)(4 * i);
        for (unsigned short k : {0, 1, 2, 2, 3, 0}) indices.push_back((unsigned short)(b + k));
        TwinkleState s;
        s.twinkling = 0;
        s.duration = newDuration();
        // Star i of 10 with interval 2 is first due at 0.2 x i, so the ten start times spread
        // evenly over one cycle.
        s.nextTime = float(i) / float(n) * interval;
        s.startTime = FLT_MAX;
        states.push_back(s);
    }
}

void TwinkleField::upload(GLContext* context) {
    vertexBuffer.bind(context);
    // The whole vertex array is resent on every upload, and the indices with it.
    gl.BufferData(GL_ARRAY_BUFFER, GLsizeiptr(sizeof(TwinkleVertex) * vertices.size()),
                  vertices.empty() ? nullptr : &vertices[0], GL_DYNAMIC_DRAW);
    indexBuffer.bind(context);
    gl.BufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(sizeof(unsigned short) * indices.size()),
                  indices.empty() ? nullptr : &indices[0], GL_STATIC_DRAW);
    drawCount = int(indices.size());
    ++uploads;
}

void TwinkleField::reschedule(TwinkleState& s, float now) {
    s.twinkling = 0;
    s.duration = newDuration();
    // Steps nextTime forward whole intervals until it is no longer before now, keeping the star in
    // its slot of the cycle: nextTime 1.3, interval 2, now 4.0 gives 3.3, then 5.3.
    if (now > s.nextTime)
        while (s.nextTime < now) s.nextTime += interval;
}

void TwinkleField::update(GLContext* context, float dt) {
    clock += dt;
    if (states.empty()) return;
    bool changed = false;
    for (size_t i = 0; i < states.size(); ++i) {
        TwinkleState& s = states[i];
        TwinkleVertex* v = &vertices[4 * i];
        // The start test comes first, so once a star is due again it begins a new twinkle even
        // though its old startTime plus duration has long passed.
        if (clock > s.nextTime && s.twinkling == 0) {
            s.twinkling = 1;
            s.startTime = clock;
        } else if (clock > s.startTime + s.duration) {
            if (s.twinkling == 1) {
                reschedule(s, clock);
                if (s.nextTime < clock || s.nextTime > clock + interval) logError("Bad star!");
            }
            // Only a size that was not at rest yet needs an upload.
            if (v[0].size != baseSize) changed = true;
            for (int k = 0; k < 4; ++k) v[k].size = baseSize;
        } else if (s.twinkling == 1) {
            // t runs from 0 at the start to 1 at startTime + duration, and the bump over it scales
            // sizeAmplitude.
            float t = (clock - s.startTime) / s.duration;
            float size = baseSize + bump(0.0f, 0.5f, 0.5f, 1.0f, t) * sizeAmplitude;
            for (int k = 0; k < 4; ++k) v[k].size = size;
            changed = true;
        }
    }
    if (changed) upload(context);
}

void TwinklingStars::init(GLContext* context, System* system, int count) {
    glContext = context;
    // Clamped so the 16-bit indices built in generate stay in range.
    if (count > kMaxStars) {
        logError("Twinkling stars: Sorry, you can only have %d stars (you asked for %d)", kMaxStars, count);
        count = kMaxStars;
    }
    shader = RefPtr<TwinkleShader>(new TwinkleShader(system, context, String("twinkle")));
    if (context) texture = context->loadTexture(system, String("twinkle.png"), 0xF14, String());
    field = RefPtr<TwinkleField>(new TwinkleField());
    field->generate(count, kRadius);
    field->upload(context);
}

void TwinklingStars::animate(float dt) {
    if (field) field->update(glContext, dt);
}

void TwinklingStars::render(RenderInfo& info, float alpha) {
    GLContext* context = info.glContext();
    if (!field || !context) return;
    TwinkleField& f = *field;
    GLPipelineState state;
    state.setCullFace(false);
    // With GL_CONSTANT_ALPHA and GL_ONE the stars add to the frame, each weighted by alpha, and
    // with the depth mask off they hide nothing drawn after them.
    state.setBlendFunc(GL_CONSTANT_ALPHA, GL_ONE);
    state.setDepthMask(false);
    state.setBlendColor(alpha, alpha, alpha, alpha);
    TwinkleShader& s = *shader;
    if (s.program) s.program->use();
    s.uViewProj.set(info.viewProj());
    s.uCamVecUp.set(info.up());
    // The right vector comes from viewDir crossed with up, so it is perpendicular to both.
    s.uCamVecRight.set(cross(info.viewDir(), info.up()));
    if (texture) state.setTexture(texture, GL_TEXTURE0);
    // Unit 0 matches the GL_TEXTURE0 the texture is bound to just above.
    s.uSampler.set(0);
    // The byte offsets 0, 12, 20 and 28 follow TwinkleVertex's fields of 3, 2, 2 and 1 floats in a
    // 32-byte stride.
    VertexDraw(f.vertexBuffer.name(), f.indexBuffer.name(), int(sizeof(TwinkleVertex)))
        .attribute(s.aVertex, 3, 0)
        .attribute(s.aTexcoord, 2, 12)
        .attribute(s.aScreen, 2, 20)
        .attribute(s.aSize, 1, 28)
        .elements(GL_TRIANGLES, f.drawCount, GL_UNSIGNED_SHORT)
        .draw(context, f.vertexArray, state, "TwinklingStars");
}
