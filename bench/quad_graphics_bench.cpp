// 200 screen quads in four objects (40 of them text), laid out in render
// pass 0 and drawn from the screen list, on the recording fake GL with
// scripted programs and the scripted text service. Figures:
//   cpu_per_quad          CPU time of a frame (the engine's three passes)
//                         divided by the quad count; the goal is 2 us;
//   allocs_per_frame      heap allocations of a frame in steady state; the
//                         run stops with an error when it is not 0 (not
//                         counted in sanitizer builds);
//   texts_per_frame       text textures rendered per steady frame; the run
//                         stops with an error when it is not 0, or when a
//                         changed screen width does not render each text
//                         once.
// The GL calls a frame makes are silenced after the warm-up, so that the
// recorder's own text does not count as the quads' allocation.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "AllocationCounter.h"
#include "FakeGL.h"
#include "ScriptedGL.h"
#include "ScriptedText.h"
#include "core/QuickXmlTreeVisitor.h"
#include "gl/GLFunctions.h"
#include "gl/GLStateImpl.h"
#include "graphics/GraphicsEngine.h"
#include "graphics/QuadGraphics.h"
#include "graphics/RenderInfo.h"
#include "system/System.h"

namespace {

const int kObjects = 4;
const int kQuadsPerObject = 50;
const int kTextsPerObject = 10;

// Shader files of any name; everything else is missing.
class BenchSystem : public System {
public:
    BenchSystem() { pushPackage("bench"); }
    Profiler* getProfiler() override { return &profiler; }
    PropertyTable* getVariables() override { return nullptr; }
    RefPtr<Resource> getResource(const String&, const String& path) override {
        if (!path.startsWith("shaders/")) return RefPtr<Resource>();
        return RefPtr<Resource>(new Source(path));
    }
    using System::getResource;
    void addResourcePackage(const String&, const String&) override {}
    void removeResourcePackage(const String&) override {}
    void addSearchPackage(const String&) override {}

private:
    class Source : public Resource {
    public:
        explicit Source(const String& path) : name(path) {}
        const String& getName() const override { return name; }
        const uint8_t* getData() const override { return reinterpret_cast<const uint8_t*>(text); }
        uint64_t getSize() const override { return sizeof text - 1; }
        ResourceOrigin describe() const override { return ResourceOrigin{String("bench"), name, 0, getSize()}; }

    private:
        String name;
        const char text[16] = "void main() {}\n";
    };
    Profiler profiler{this};
};

// A no-op of the entry's own type.
template <class F>
struct Silent;
template <class R, class... A>
struct Silent<R(APIENTRY*)(A...)> {
    static R APIENTRY call(A...) { return R(); }
};
template <class F>
void silence(F& entry) {
    entry = &Silent<F>::call;
}

// The entries a steady frame calls.
void silenceFrameCalls() {
    silence(gl.UseProgram);
    silence(gl.Uniform1i);
    silence(gl.Uniform1f);
    silence(gl.Uniform2f);
    silence(gl.Uniform4f);
    silence(gl.UniformMatrix2fv);
    silence(gl.UniformMatrix4fv);
    silence(gl.DrawElements);
    silence(gl.BindTexture);
    silence(gl.ActiveTexture);
    silence(gl.Enable);
    silence(gl.Disable);
    silence(gl.BlendFunc);
    silence(gl.BindBuffer);
    silence(gl.VertexAttribPointer);
    silence(gl.EnableVertexAttribArray);
    silence(gl.DisableVertexAttribArray);
    silence(gl.ClearColor);
    silence(gl.Clear);
    silence(gl.DepthMask);
}

// One object's document: a column of quads, each below the one before,
// every fifth a text quad, the rest textured or plain.
std::string document(int object) {
    std::string xml = "<QuadGraphics name=\"o" + std::to_string(object) + "\" layer=\"" + std::to_string(object) +
                      "\" texture=\"ui.png\">";
    for (int i = 0; i < kQuadsPerObject; ++i) {
        std::string q = "q" + std::to_string(i);
        std::string rules = i == 0 ? " halign=\"Left\" valign=\"Top\""
                                   : " halign=\"LeftBorder:q" + std::to_string(i - 1) + "\" valign=\"Below:q" +
                                         std::to_string(i - 1) + "\"";
        xml += "<Quad name=\"" + q + "\"" + rules + " width=\"0.2\" aspect=\"0.1\" offsetX=\"0.001\"";
        if (i % (kQuadsPerObject / kTextsPerObject) == 0)
            xml += " text=\"Label " + q + "\" font=\"Sans\" color=\"#FFFFFFFF\"";
        else if (i % 2)
            xml += " color=\"#FF3060A0\" opacity=\"0.8\"";
        xml += "/>";
    }
    return xml + "</QuadGraphics>";
}

void BM_QuadFrame(benchmark::State& state) {
    kvtest::FakeGL& fake = kvtest::ScriptedGL::install();
    kvtest::ScriptedGL& script = kvtest::ScriptedGL::instance();
    GLint location = 0;
    for (const char* u : {"u_transform", "u_color", "u_opacity", "u_sampler", "u_texTransform"})
        script.uniformLocations[u] = location++;
    script.attributeLocations = {{"a_vertex", 0}, {"a_texCoord", 1}};
    kvtest::textScript() = kvtest::TextServiceScript();
    kvtest::textScript().width = 64;
    kvtest::textScript().height = 16;

    BenchSystem system;
    system.registerService(String("coretext"), &kvtest::makeScriptedTextService);
    GLStateImpl context(true);
    context.setShaderPath(String("shaders/"));
    context.setTexturePath(String("textures/"));
    GraphicsEngine engine(&system, &context, "");
    std::vector<std::unique_ptr<QuadGraphics>> objects;
    for (int o = 0; o < kObjects; ++o) {
        std::string xml = document(o);
        QuickXmlTreeVisitor v(reinterpret_cast<const uint8_t*>(xml.data()), xml.size(), nullptr, engine.variables());
        v.enter("QuadGraphics");
        objects.emplace_back(new QuadGraphics());
        objects.back()->initialize(&system, &context, &engine, v, false);
    }
    RenderInfo info;
    info.setGLContext(&context);
    info.setScreen(1280, 720, 1.0f);

    auto frame = [&]() {
        for (int pass = 0; pass < 3; ++pass) engine.renderGraphics(pass, info);
    };
    for (int i = 0; i < 3; ++i) frame();  // warm up: texts, state, outlets
    silenceFrameCalls();
    fake.clearCalls();
    const int textsBefore = kvtest::textScript().calls;

    long before = kvbench::allocations.load();
    long frames = 0;
    for (auto _ : state) {
        frame();
        ++frames;
    }
    long allocated = kvbench::allocations.load() - before;
    const int steadyTexts = kvtest::textScript().calls - textsBefore;
    state.counters["cpu_per_quad"] =
        benchmark::Counter(double(kObjects * kQuadsPerObject),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["texts_per_frame"] = frames ? double(steadyTexts) / double(frames) : 0.0;
    if (!fake.calls.empty()) state.SkipWithError(("a frame makes an unsilenced GL call: " + fake.calls[0]).c_str());
    if (steadyTexts != 0) state.SkipWithError("steady frames render text");
    if (KV_COUNT_ALLOCATIONS) {
        state.counters["allocs_per_frame"] = frames ? double(allocated) / double(frames) : 0.0;
        if (allocated != 0) state.SkipWithError("the frame allocates in steady state");
    }
    // A new screen width renders every text once.
    info.setScreen(1024, 720, 1.0f);
    const int textsBeforeResize = kvtest::textScript().calls;
    frame();
    frame();
    if (kvtest::textScript().calls - textsBeforeResize != kObjects * kTextsPerObject)
        state.SkipWithError("a changed screen width does not render each text once");
    objects.clear();
    gl.reset();
}
BENCHMARK(BM_QuadFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
