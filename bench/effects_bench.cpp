// The render effects' frame costs. Figures:
//   BM_ParticleElementFrame   CPU time of one animate of the 100,000-particle
//                             scene element at its default rate (10,000
//                             particles a second, 1/60 s frames) once the
//                             pool cycles, without GL (no upload, no draw);
//   BM_ParticleScanFrame      the same respawns found by scanning the pool
//                             from index 0 each frame, side by side;
//   BM_GlareManagerCpu        the glare manager's own CPU time per frame
//                             (capture, obstructors, generators, ring sum,
//                             blur and composite calls) with every GL entry
//                             a no-op; arg 1 bloom, 2 afterglow;
//   BM_GlareFrameLlvmpipe     one glare frame on Mesa's llvmpipe, finished
//                             (glFinish), at buffer sizes 128 to 512; args
//                             size and mode.
//   allocs_per_frame          heap allocations of a frame in steady state;
//                             the run stops with an error when it is not 0
//                             (not counted in sanitizer builds).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <new>
#include <random>
#include <string>

#include "AllocationCounter.h"
#include "FakeGL.h"
#include "GLTestSystem.h"
#include "Graphics/ParticleSystem.h"
#include "core/QuickXmlTreeVisitor.h"
#include "gl/GLFunctions.h"
#include "gl/GLPipelineState.h"
#include "gl/GLStateImpl.h"
#include "gl/ShaderProgram.h"
#include "graphics/FxBuffer.h"
#include "graphics/GlareManager.h"
#include "graphics/GraphicsEngine.h"
#include "graphics/IGlareObstructor.h"
#include "graphics/IGlareRenderer.h"
#include "graphics/RenderInfo.h"
#include "platform/linux/HeadlessSurface.h"

namespace {

// Runs the loop, then reports the allocations per iteration.
template <class F>
void measure(benchmark::State& state, F frame) {
    long before = kvbench::allocations.load();
    long frames = 0;
    for (auto _ : state) {
        frame();
        ++frames;
    }
    long allocated = kvbench::allocations.load() - before;
    if (KV_COUNT_ALLOCATIONS) {
        state.counters["allocs_per_frame"] = frames ? double(allocated) / double(frames) : 0.0;
        if (allocated != 0) state.SkipWithError("the frame allocates in steady state");
    }
}

std::unique_ptr<ParticleSystem> makeElement() {
    std::string xml = "<ParticleSystem name=\"sparks\"/>";
    QuickXmlTreeVisitor v(reinterpret_cast<const uint8_t*>(xml.data()), xml.size(), nullptr, nullptr);
    v.enter("ParticleSystem");
    std::unique_ptr<ParticleSystem> ps(new ParticleSystem());
    ps->initialize(nullptr, nullptr, nullptr, v, false);
    ps->seedRandom(1);
    ps->setActive(true);
    return ps;
}

void BM_ParticleElementFrame(benchmark::State& state) {
    std::unique_ptr<ParticleSystem> ps = makeElement();
    // Ten seconds: the five-second lives have cycled through the pool.
    for (int i = 0; i < 600; ++i) ps->animate(1.0f / 60.0f);
    measure(state, [&]() { ps->animate(1.0f / 60.0f); });
}
BENCHMARK(BM_ParticleElementFrame)->Unit(benchmark::kMicrosecond);

// The respawn as a scan from index 0 with a generator seeded every frame.
void BM_ParticleScanFrame(benchmark::State& state) {
    std::unique_ptr<ParticleSystem> ps = makeElement();
    Vector<Particle, 10>& particles = ps->geometry->particles;
    float clock = 0.0f;
    float carry = 0.0f;
    auto frame = [&]() {
        float dt = 1.0f / 60.0f;
        clock += dt;
        std::mt19937 generator(1);
        float due = dt * 10000.0f + carry;
        uint32_t k = uint32_t(due);
        carry = due - float(k);
        float threshold = clock - 5.0f;
        for (uint32_t i = 0; k > 0 && i < particles.size(); ++i) {
            Particle& p = particles.data[i];
            if (!(p.startTime < threshold)) continue;
            p.startTime = clock;
            p.startPos = Vec3f(float(generator()), float(generator()), float(generator())) * 1e-10f;
            p.velocity = Vec3f(float(generator()), float(generator()), float(generator())) * 1e-10f;
            --k;
        }
    };
    for (int i = 0; i < 600; ++i) frame();
    measure(state, frame);
}
BENCHMARK(BM_ParticleScanFrame)->Unit(benchmark::kMicrosecond);

// Every GL entry as a function that does nothing and answers 0.
template <class T>
T zero() {
    return T();
}
#define KV_NOOP(R, name, type, params, args) \
    R APIENTRY noop##name params { return zero<R>(); }
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
KV_GL_FUNCTIONS(KV_NOOP)
#pragma GCC diagnostic pop
#undef KV_NOOP

void silenceGL() {
#define KV_SILENCE(R, name, type, params, args) gl.name = &noop##name;
    KV_GL_FUNCTIONS(KV_SILENCE)
#undef KV_SILENCE
}

// A glare object that draws nothing itself.
class QuietGlower : public GraphicsBase, public IGlareRenderer, public IGlareObstructor {
public:
    explicit QuietGlower(const char* n) : objectName(n) {}
    void render(RenderInfo&) override {}
    String getName() override { return objectName; }
    bool isVisible() override { return true; }
    GraphicsInfo* getInfo() override { return &objectInfo; }
    int initialize(System*, GLContext*, GraphicsEngine*, TreeVisitor&, bool) override { return 0; }
    const Vec3f* getPosition() override { return &position; }
    void renderGlare(RenderInfo&) override { ++draws; }
    void setGlareColor(const Vec3f&) override {}
    const Vec3f* getGlareColor() override { return &position; }
    void renderObstructor(RenderInfo&) override { ++draws; }

    String objectName;
    GraphicsInfo objectInfo;
    Vec3f position;
    long draws = 0;
};

const char* kGlareXml =
    "<GlareManager name=\"glare\" bufferSize=\"%d\" bloomGaussKernel=\"2\" afterGlowGaussKernel=\"2\">"
    "<GlareGenerator name=\"lights\" objects=\"a;b;c\"/><GlareObstructor objects=\"wall\"/></GlareManager>";

std::unique_ptr<GlareManager> makeGlare(GraphicsEngine& engine, System* system, int size) {
    std::string xml = String::format(kGlareXml, size).c_str();
    QuickXmlTreeVisitor v(reinterpret_cast<const uint8_t*>(xml.data()), xml.size(), nullptr, nullptr);
    v.enter("GlareManager");
    std::unique_ptr<GlareManager> m(new GlareManager());
    m->initialize(system, engine.glContext(), &engine, v, false);
    return m;
}

void BM_GlareManagerCpu(benchmark::State& state) {
    kvtest::FakeGL::install();
    kvtest::GLTestSystem system;
    GLStateImpl context(true);
    GraphicsEngine engine(&system, &context, "");
    QuietGlower objects[4] = {QuietGlower("a"), QuietGlower("b"), QuietGlower("c"), QuietGlower("wall")};
    for (QuietGlower& o : objects) engine.addGraphics(&o);
    RenderInfo info;
    info.setGLContext(&context);
    std::unique_ptr<GlareManager> m = makeGlare(engine, &system, 256);
    engine.notifyResize(info);
    // The buffer is made at the first switch-on; made here, ahead, so that
    // the fake's stand-ins below can be put in before it.
    m->build(&system, &context, &engine);
    if (!m->buffer) {
        state.SkipWithError("the glare's buffer was not made");
        return;
    }
    // The fake builds no program and no complete target: stand in for both.
    FxBuffer& b = *m->buffer;
    b.fader->program = RefPtr<ShaderProgram>(new ShaderProgram());
    b.active = true;
    m->setMode(int(state.range(0)), true);
    m->animate(1.0f);
    silenceGL();
    for (int i = 0; i < 3; ++i) m->render(info);
    measure(state, [&]() {
        m->render(info);
        m->animate(1.0f / 60.0f);
    });
    m.reset();
    for (QuietGlower& o : objects) engine.removeGraphics(&o);
}
BENCHMARK(BM_GlareManagerCpu)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

const char* kQuadVertex =
    "attribute vec3 a_vertex;\n"
    "void main(void) { gl_Position = vec4(a_vertex * 0.25, 1.0); }\n";
const char* kQuadFragment = "void main(void) { gl_FragColor = vec4(1.0, 0.8, 0.5, 1.0); }\n";

// A bright square in the middle of the frame.
class BrightSquare : public QuietGlower {
public:
    BrightSquare(GLStateImpl* context, ShaderProgram* program) : QuietGlower("a"), context(context), program(program) {
        const float v[18] = {-1, -1, 0, 1, -1, 0, 1, 1, 0, -1, -1, 0, 1, 1, 0, -1, 1, 0};
        buffer.create();
        buffer.bind(context);
        gl.BufferData(GL_ARRAY_BUFFER, sizeof v, v, GL_STATIC_DRAW);
    }
    ~BrightSquare() override {
        if (context->getVertexBufferBinding() == buffer.name()) context->setVertexBufferBinding(0);
        array.release(context);
    }
    void renderGlare(RenderInfo&) override {
        GLPipelineState state;
        program->use();
        if (!array.prepare(state, context)) {
            state.setVertexBuffer(buffer.name());
            state.vertexAttribArray(ShaderAttribute("a_vertex", gl.GetAttribLocation(program->glName(), "a_vertex")), 3,
                                    GL_FLOAT, 12, 0);
        }
        context->applyState(state);
        gl.DrawArrays(GL_TRIANGLES, 0, 6);
        array.unbind(context);
    }

    GLStateImpl* context;
    ShaderProgram* program;
    GLVertexBuffer buffer;
    GLVertexArray array;
};

void BM_GlareFrameLlvmpipe(benchmark::State& state) {
    HeadlessSurface host;
    if (!host.create(HostSurface::Core32, 1280, 720)) {
        state.SkipWithError("no headless GL context");
        return;
    }
    {
        kvtest::GLTestSystem system;
        for (const char* f : {"shaders/fader.vert", "shaders/fader.frag"})
            system.add(f, kvtest::readFile(std::string(KV_MAIN_SOURCE_DIR) + "/" + f));
        GLStateImpl context(true);
        context.setShaderPath(String("shaders/"));
        ShaderProgram program;
        ShaderProgram::create(&system, &context, String(kQuadVertex), String(kQuadFragment), &program);
        GraphicsEngine engine(&system, &context, "");
        BrightSquare square(&context, &program);
        engine.addGraphics(&square);
        RenderInfo info;
        info.setGLContext(&context);
        std::unique_ptr<GlareManager> m = makeGlare(engine, &system, int(state.range(0)));
        engine.notifyResize(info);
        m->setMode(int(state.range(1)), true);
        m->animate(1.0f);
        for (int i = 0; i < 3; ++i) m->render(info);
        gl.Finish();
        for (auto _ : state) {
            m->render(info);
            gl.Finish();
        }
        m.reset();
        engine.removeGraphics(&square);
    }
}
BENCHMARK(BM_GlareFrameLlvmpipe)
    ->ArgsProduct({{128, 256, 512}, {1, 2}})
    ->ArgNames({"size", "mode"})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
