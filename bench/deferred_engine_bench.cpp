// The deferred engine's frame with 1, 4 and 8 shadow-casting lights and
// five shadow casters, showing the full-screen composite. Figures:
//   BM_DeferredEngineCpu   the engine's own CPU part of a frame (its pass-0
//                          callback: the shadow maps' six faces per light
//                          and the G-buffer fill; its render: the lit
//                          composite; its animate) with every GL entry a
//                          no-op, so GL time is excluded; the casters and
//                          renderers draw nothing. allocs_per_frame: heap
//                          allocations of a frame in steady state; the run
//                          stops with an error when it is not 0 (not
//                          counted in sanitizer builds). Goal: under 0.5 ms
//                          with 8 lights.
//   BM_DeferredFrameLlvmpipe  a whole frame on the headless Mesa context
//                          (llvmpipe) at 640 x 360, each caster drawing a
//                          box into every face, waited for with glFinish.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "AllocationCounter.h"
#include "FakeGL.h"
#include "MainFolderSystem.h"
#include "RefPtr"
#include "core/PropertyTable.h"
#include "core/QuickXmlTreeVisitor.h"
#include "gl/GLFunctions.h"
#include "gl/GLPipelineState.h"
#include "gl/GLStateImpl.h"
#include "gl/GLVertexArray.h"
#include "gl/ShaderProgram.h"
#include "graphics/DeferredEngine.h"
#include "graphics/GraphicsEngine.h"
#include "graphics/IDeferredRenderer.h"
#include "graphics/IShadowCaster.h"
#include "graphics/RenderInfo.h"
#include "platform/linux/HeadlessSurface.h"
#include "system/Profiler.h"
#include "system/System.h"

using kvbench::allocations;

using kvbench::MainFolderSystem;

namespace {

const int kCasters = 5;

// A caster and renderer; with a program it draws a box of 36 vertices into
// every shadow-map face and clears its channels, else it draws nothing.
class BoxObject : public GraphicsBase, public IShadowCaster, public IDeferredRenderer {
public:
    BoxObject(const char* objectName, GLContext* context) : objectName(objectName), context(context) {}
    ~BoxObject() override {
        if (context) vertexArray.release(context);
        if (buffer) gl.DeleteBuffers(1, &buffer);
    }
    void render(RenderInfo&) override {}
    String getName() override { return objectName; }
    bool isVisible() override { return true; }
    GraphicsInfo* getInfo() override { return &info; }
    int initialize(System*, GLContext*, GraphicsEngine*, TreeVisitor&, bool) override { return 0; }
    const Vec3f* getPosition() override { return &position; }

    void makeBox(System* system, float half) {
        static const char* vertex =
            "attribute vec3 a_vertex;\nuniform mat4 u_viewProj;\n"
            "void main() { gl_Position = u_viewProj * vec4(a_vertex, 1.0); }\n";
        static const char* fragment = "void main() { gl_FragColor = vec4(1.0); }\n";
        program = RefPtr<ShaderProgram>(new ShaderProgram());
        ShaderProgram::create(system, context, String(vertex), String(fragment), program.get());
        program->lookupAttribute<Vec3f>(String("a_vertex"), aVertex);
        program->lookupUniform(String("u_viewProj"), uViewProj);
        std::vector<float> v;
        for (int axis = 0; axis < 3; ++axis) {
            for (float side : {-half, half}) {
                const float corners[6][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, -1}, {1, 1}, {-1, 1}};
                for (const auto& c : corners) {
                    float p[3];
                    p[axis] = side;
                    p[(axis + 1) % 3] = c[0] * half;
                    p[(axis + 2) % 3] = c[1] * half;
                    v.insert(v.end(), {position.x + p[0], position.y + p[1], position.z + p[2]});
                }
            }
        }
        gl.GenBuffers(1, &buffer);
        context->bindVertexBuffer(buffer);
        gl.BufferData(GL_ARRAY_BUFFER, GLsizeiptr(v.size() * sizeof(float)), v.data(), GL_STATIC_DRAW);
    }

    void renderShadow(RenderInfo& info) override {
        if (!program) return;
        GLPipelineState state;
        state.setCullFace(false);
        if (!vertexArray.prepare(state, context)) {
            state.setVertexBuffer(buffer);
            state.vertexAttribArray(aVertex, 3, GL_FLOAT, 12, 0);
        }
        program->use();
        uViewProj.set(info.viewProj());
        context->applyState(state);
        gl.DrawArrays(GL_TRIANGLES, 0, 36);
        vertexArray.unbind(context);
    }
    void renderDeferredChannel(RenderInfo&, int) override {}
    void renderDeferred(RenderInfo&) override {}

    String objectName;
    GLContext* context;
    GraphicsInfo info;
    Vec3f position;
    RefPtr<ShaderProgram> program;
    ShaderAttribute aVertex;
    Uniform<Mat4f> uViewProj;
    GLVertexArray vertexArray;
    GLuint buffer = 0;
};

// A world of kCasters boxes, the deferred engine naming them as renderers
// and casters, and `lights` shadow-casting lights, brought to the
// full-screen composite.
struct World {
    World(GLContext* context, int lights, bool drawBoxes) : engine(&system, context, "world") {
        info.setGLContext(context);
        info.setScreen(640, 360, 1.0f);
        info.setCamera(Vec3f(0, -20, 5), Vec3f(0, 1, 0), Vec3f(0, 0, 1), 0.1f, 100.0f, 60.0f, 640.0f / 360.0f);
        std::string names;
        for (int i = 0; i < kCasters; ++i) {
            std::string name = "box" + std::to_string(i);
            boxes.emplace_back(new BoxObject(name.c_str(), context));
            boxes.back()->position = Vec3f(float(i * 4 - 8), 0.0f, 1.0f);
            if (drawBoxes) boxes.back()->makeBox(&system, 1.0f);
            engine.addGraphics(boxes.back().get());
            names += (i ? "," : "") + name;
        }
        std::string xml = "<DeferredEngine name=\"deferred\"><IDeferredRenderers objects=\"" + names +
                          "\"/><IShadowCasters objects=\"" + names + "\"/></DeferredEngine>";
        QuickXmlTreeVisitor v(reinterpret_cast<const uint8_t*>(xml.data()), xml.size(), nullptr, nullptr);
        v.enter("DeferredEngine");
        deferred.initialize(&system, context, &engine, v, false);
        for (int i = 0; i < lights; ++i) {
            RefPtr<Light> light(new Light());
            light->position = Vec3f(float(i * 3 - 10), -3.0f, 4.0f);
            light->color = Vec3f(1, 1, 1);
            light->strength = 30.0f;
            info.addLight(light, true);
        }
        deferred.prepareForResult([](const String&) {});
        frame();
        deferred.setMode(DeferredEngine::kFadingInComposite);
        frame();
        engine.animate(1.0f);
    }
    ~World() {
        engine.removeGraphics(&deferred);
        for (auto& b : boxes) engine.removeGraphics(b.get());
    }
    void frame() {
        for (int pass = 0; pass < 3; ++pass) engine.renderGraphics(pass, info);
        engine.animate(1.0f / 60.0f);
    }

    MainFolderSystem system;
    GraphicsEngine engine;
    std::vector<std::unique_ptr<BoxObject>> boxes;
    DeferredEngine deferred;
    RenderInfo info;
};

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
// Every GL entry answers nothing; a framebuffer is always complete.
void installNoOpGL() {
#define KV_NOOP(R, name, type, params, args) gl.name = [] params -> R { return static_cast<R>(0); };
    KV_GL_FUNCTIONS(KV_NOOP)
#undef KV_NOOP
    gl.CheckFramebufferStatus = [](GLenum) -> GLenum { return GL_FRAMEBUFFER_COMPLETE; };
}
#pragma GCC diagnostic pop

void APIENTRY builtStatus(GLuint, GLenum pname, GLint* value) { *value = pname == GL_INFO_LOG_LENGTH ? 0 : GL_TRUE; }

void BM_DeferredEngineCpu(benchmark::State& state) {
    kvtest::FakeGL::install();
    // Shaders compile and link on the fake, so that the composite's inputs
    // are all set.
    gl.GetShaderiv = &builtStatus;
    gl.GetProgramiv = &builtStatus;
    gl.CheckFramebufferStatus = [](GLenum) -> GLenum { return GL_FRAMEBUFFER_COMPLETE; };
    GLStateImpl context(true);
    context.setShaderPath(String("shaders/"));
    World world(&context, int(state.range(0)), false);
    if (world.deferred.mode != DeferredEngine::kCompositeShown || !world.deferred.programs[2]->isValid()) {
        state.SkipWithError("the engine does not show its composite");
        return;
    }
    installNoOpGL();
    for (int i = 0; i < 3; ++i) world.frame();
    long before = allocations.load();
    long frames = 0;
    for (auto _ : state) {
        world.deferred.renderCallback(0, world.info);
        world.deferred.render(world.info);
        world.deferred.animate(1.0f / 60.0f);
        ++frames;
    }
    kvbench::reportSteadyAllocations(state, before, frames);
    kvtest::FakeGL::install();
}
BENCHMARK(BM_DeferredEngineCpu)->Arg(1)->Arg(4)->Arg(8)->Unit(benchmark::kMicrosecond);

void BM_DeferredFrameLlvmpipe(benchmark::State& state) {
    HeadlessSurface host;
    if (!host.create(HostSurface::Core32, 640, 360)) {
        state.SkipWithError("no headless GL context");
        return;
    }
    {
        GLStateImpl context(true);
        context.setShaderPath(String("shaders/"));
        World world(&context, int(state.range(0)), true);
        if (world.deferred.mode != DeferredEngine::kCompositeShown) state.SkipWithError("no composite shown");
        for (auto _ : state) {
            world.frame();
            gl.Finish();
        }
    }
    host.destroy();
    gl.reset();
}
BENCHMARK(BM_DeferredFrameLlvmpipe)->Arg(1)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
