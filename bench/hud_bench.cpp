// One HUD frame of 200 batches on the recording fake GL: pictures, bars with
// caps, nine-patch frames, text lines, the logo fading in, the feature box
// and the playback bar. Figures:
//   cpu_per_frame          CPU time of the frame (goal: under 0.5 ms);
//   batches_per_frame      draw calls issued by the frame;
//   logo_uploads_per_frame vertex uploads of the frame (the logo re-uploads
//                          its letters' opacities every frame);
//   allocs_per_frame       heap allocations of a frame in steady state; the
//                          run stops with an error when it is not 0 (not
//                          counted in sanitizer builds).
// The GL calls of a steady frame are answered by silent stand-ins, so that
// the recorder's own text does not count as the HUD's allocation.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "AllocationCounter.h"
#include "DashLogo.h"
#include "DashNinePatch.h"
#include "DashPlayer.h"
#include "DashQuad.h"
#include "Dashboard.h"
#include "DashboardInfoBox.h"
#include "FakeGL.h"
#include "FakeGLPrograms.h"
#include "QuadShader.h"
#include "core/QuickXmlTreeVisitor.h"
#include "gl/GLFunctions.h"
#include "gl/GLStateImpl.h"
#include "graphics/RenderInfo.h"
#include "system/System.h"

using kvbench::allocations;

namespace {

long draws = 0;
long uploads = 0;

class ShaderResource : public Resource {
public:
    explicit ShaderResource(const String& path) : name(path) {}
    const String& getName() const override { return name; }
    const uint8_t* getData() const override { return reinterpret_cast<const uint8_t*>("void main(void) {}\n"); }
    uint64_t getSize() const override { return 19; }
    ResourceOrigin describe() const override { return ResourceOrigin{String(), name, 0, 19}; }

private:
    String name;
};

class StubSystem : public System {
public:
    Profiler* getProfiler() override { return nullptr; }
    PropertyTable* getVariables() override { return nullptr; }
    RefPtr<Resource> getResource(const String&, const String& path) override {
        return RefPtr<Resource>(new ShaderResource(path));
    }
    using System::getResource;
    void addResourcePackage(const String&, const String&) override {}
    void removeResourcePackage(const String&) override {}
    void addSearchPackage(const String&) override {}
};

void silenceSteadyCalls() {
    gl.DrawElements = [](GLenum, GLsizei, GLenum, const void*) { ++draws; };
    gl.BufferData = [](GLenum, GLsizeiptr, const void*, GLenum) { ++uploads; };
    gl.BindBuffer = [](GLenum, GLuint) {};
    gl.BindVertexArray = [](GLuint) {};
    gl.UseProgram = [](GLuint) {};
    gl.UniformMatrix4fv = [](GLint, GLsizei, GLboolean, const GLfloat*) {};
    gl.Uniform1f = [](GLint, GLfloat) {};
    gl.Uniform1i = [](GLint, GLint) {};
    gl.Uniform4f = [](GLint, GLfloat, GLfloat, GLfloat, GLfloat) {};
    gl.BindTexture = [](GLenum, GLuint) {};
    gl.ActiveTexture = [](GLenum) {};
    gl.Enable = [](GLenum) {};
    gl.Disable = [](GLenum) {};
    gl.BlendFunc = [](GLenum, GLenum) {};
    gl.BlendColor = [](GLfloat, GLfloat, GLfloat, GLfloat) {};
    gl.FrontFace = [](GLenum) {};
    gl.DepthMask = [](GLboolean) {};
    gl.VertexAttribPointer = [](GLuint, GLint, GLenum, GLboolean, GLsizei, const void*) {};
    gl.EnableVertexAttribArray = [](GLuint) {};
    gl.DisableVertexAttribArray = [](GLuint) {};
}

template <class T>
void read(T target, const std::string& xml, const char* element) {
    QuickXmlTreeVisitor v(reinterpret_cast<const uint8_t*>(xml.data()), xml.size(), nullptr, nullptr);
    if (v.enter(element)) target(v);
}

// Runs frame for the benchmark's iterations after the warm-up and reports
// its figures; uploadsCounter names the uploads figure. The warm-up plays
// at least three frames (the first state application) and then until a
// second of frames in a row allocates nothing and makes no GL call that is
// not silenced (objects that first draw later make their GL objects then),
// at most a minute of frames. Stops with an error when a steady frame
// allocates or makes a GL call that is not silenced.
template <class Frame>
void measureFrames(benchmark::State& state, kvtest::FakeGL& fake, Frame frame, const char* uploadsCounter) {
    const int kQuietFrames = 60, kMostWarmUpFrames = 3600;
    int warmUp = 0;
    for (int quiet = 0; warmUp < 3 || (quiet < kQuietFrames && warmUp < kMostWarmUpFrames); ++warmUp) {
        fake.clearCalls();
        long allocated = allocations.load();
        frame();
        quiet = allocations.load() == allocated && fake.calls.empty() ? quiet + 1 : 0;
    }
    state.counters["warmup_frames"] = double(warmUp);
    fake.clearCalls();
    long before = allocations.load();
    long drawsBefore = draws, uploadsBefore = uploads;
    long frames = 0;
    for (auto _ : state) {
        frame();
        ++frames;
    }
    long allocated = allocations.load() - before;
    state.counters["cpu_per_frame"] =
        benchmark::Counter(1.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["batches_per_frame"] = frames ? double(draws - drawsBefore) / double(frames) : 0.0;
    state.counters[uploadsCounter] = frames ? double(uploads - uploadsBefore) / double(frames) : 0.0;
    if (KV_COUNT_ALLOCATIONS) {
        state.counters["allocs_per_frame"] = frames ? double(allocated) / double(frames) : 0.0;
        if (allocated != 0 || !fake.calls.empty())
            state.SkipWithError(("the frame allocates in steady state; first unsilenced call: " +
                                 (fake.calls.empty() ? std::string("none") : fake.calls[0]))
                                    .c_str());
    }
}

void BM_HudFrame(benchmark::State& state) {
    kvtest::FakeGL& fake = kvtest::FakeGL::install();
    kvtest::acceptEveryProgram();
    StubSystem system;
    GLStateImpl context(true);
    RenderInfo info;
    info.setGLContext(&context);
    info.setScreen(1280, 720, 1.0f);
    RefPtr<QuadShader> shader(new QuadShader(&system, &context, String("dashboard")));

    // 100 pictures and 20 bars with caps (60 batches).
    std::vector<RefPtr<DashQuad>> pictures, bars;
    HashMap<String, RefPtr<DashQuad>> sprites;
    for (int i = 0; i < 120; ++i) {
        RefPtr<DashQuad> q(new DashQuad(shader, RefPtr<Texture>()));
        std::string xml = "<DashQuad name=\"q" + std::to_string(i) + "\" uvArea=\"48 48\" dashLocation=\"" +
                          std::to_string(i % 40 * 20) + " 40\"" + (i >= 100 ? " uvBarCore=\"20\"" : "") + "/>";
        read([&](TreeVisitor& v) { q->deSerialize(v, Vec2f(1024, 1024)); }, xml, "DashQuad");
        q->build(info);
        (i < 100 ? pictures : bars).push_back(q);
        sprites.set(q->getName(), q);
    }
    for (const char* n : {"featNA", "featReady", "featActive", "btNext"}) sprites.set(String(n), pictures[0]);
    HashMap<String, RefPtr<DashNinePatch>> patches;
    for (const char* n : {"frame", "playerFrame", "playerBubble"}) {
        RefPtr<DashNinePatch> p(new DashNinePatch());
        read(
            [&](TreeVisitor& v) {
                p->deSerialize(&system, &context, nullptr, v, shader, RefPtr<Texture>(), Vec2f(1024, 1024));
            },
            std::string("<DashNinePatch name=\"") + n + "\" uvArea=\"48 48\"/>", "DashNinePatch");
        patches.set(String(n), p);
    }
    DashLogo logo(RefPtr<Texture>(), 0.45f);
    read([&](TreeVisitor& v) { logo.deSerialize(&system, &context, nullptr, v, Vec2f(1024, 1024)); },
         "<DashLogo uvArea=\"400 80\" text=\"KORUVANT\" shader=\"dashboard_faded\"/>", "DashLogo");
    logo.build(info);
    DashboardInfoBox box;
    read(
        [&](TreeVisitor& v) { box.initialize(&system, &context, nullptr, v, false); },
        "<DashboardInfoBox charsPerSide=\"8 7\"><Feature name=\"InstancedRendering\" title=\"Instancing\"/>"
        "<Feature name=\"Tessellation\" title=\"Tessellation\"/><Feature name=\"MultipleRenderTargets\" title=\"MRT\"/>"
        "</DashboardInfoBox>",
        "DashboardInfoBox");
    box.renderCallback(0, info);
    box.setOpacity(1.0f);
    box.setLayout(Vec2f(), Vec2f(0.1f, 0.5f), Vec2f(1, 1));
    box.showMessage(String("Shader level 3\nAll features probed"));
    std::vector<RefPtr<DashText>> labels;
    for (int i = 0; i < 24; ++i) {
        labels.push_back(box.makeText(String("Channel label")));
        labels.back()->build(Vec2f(), 1, true);
    }
    DashPlayer player;
    read([&](TreeVisitor& v) { player.deSerialize(&system, &context, nullptr, v, false); },
         "<Player ninePatch=\"playerFrame\" infoNinePatch=\"playerBubble\" width=\"0.7\">"
         "<Button mode=\"onUp\" quad=\"btNext\" action=\"next\"/><Button mode=\"onUp\" quad=\"btNext\" "
         "action=\"previous\"/>"
         "<Button mode=\"onUp\" quad=\"btNext\" action=\"star\"/></Player>",
         "Player");
    player.layout(info, sprites, patches);

    silenceSteadyCalls();
    float t = 0.0f;
    auto frame = [&]() {
        t += 1.0f / 60.0f;
        for (RefPtr<DashQuad>& q : pictures) q->draw(info, Vec2f(0.01f, 0.02f), 0.9f);
        for (RefPtr<DashQuad>& q : bars) q->drawBar(info, Vec2f(), Vec2f(0.5f, 1.0f), 0.9f);
        for (RefPtr<DashText>& l : labels) l->draw(info, Vec4f(1, 1, 1, 1), Vec2f(), Vec2f(0.1f, 0.1f), false, false);
        logo.animate(t);
        logo.draw(info, Vec2f(0.02f, 0.02f), 1.0f);
        box.animate(1.0f / 60.0f);
        box.draw(info, sprites, patches);
        player.animate(1.0f / 60.0f);
        player.render(info, 1.0f);
    };
    measureFrames(state, fake, frame, "logo_uploads_per_frame");
}
BENCHMARK(BM_HudFrame)->Unit(benchmark::kMicrosecond);

// The dashboard of a run in state 4 with every section switched on. Figures
// as above; vertex_uploads_per_frame: only the ring and the health bar
// upload their opacities (2).
void BM_DashboardFrame(benchmark::State& state) {
    kvtest::FakeGL& fake = kvtest::FakeGL::install();
    kvtest::acceptEveryProgram();
    StubSystem system;
    GLStateImpl context(true);
    RenderInfo info;
    info.setGLContext(&context);
    info.setScreen(1280, 720, 1.0f);
    std::string xml =
        "<Dashboard name=\"hud\" textureSize=\"1024 1024\" opacity=\"0.9\" margin=\"8\" "
        "featureBoxHeight=\"0.4\"><Components>";
    for (int i = 0; i < Dashboard::kComponentCount; ++i)
        xml += std::string("<DashQuad name=\"") + Dashboard::kComponentNames[i] +
               "\" uvArea=\"96 24\" uvBarCore=\"60\" dashLocation=\"500 20\"/>";
    xml +=
        "<DashQuad name=\"btNext\" uvArea=\"64 64\"/><DashNinePatch name=\"playerFrame\" uvArea=\"48 48\"/>"
        "<DashNinePatch name=\"playerBubble\" uvArea=\"48 48\"/></Components>"
        "<Configuration showMainDial=\"true\" showInstrumentation=\"true\" showOpenGLFeatures=\"true\" "
        "showPlayer=\"true\"/><Player ninePatch=\"playerFrame\" infoNinePatch=\"playerBubble\" width=\"0.5\">"
        "<Button mode=\"onUp\" quad=\"btNext\" action=\"next\"/></Player></Dashboard>";
    Dashboard dash;
    read([&](TreeVisitor& v) { dash.initialize(&system, &context, nullptr, v, false); }, xml, "Dashboard");
    dash.renderCallback(0, info);
    dash.setVulnerable(true);
    dash.setFramerate(45.0f);
    dash.setHealth(0.7f);
    dash.setLevel(203);
    dash.fadeIn();
    for (int i = 0; i < 300; ++i) dash.animate(1.0f / 60.0f);

    silenceSteadyCalls();
    auto frame = [&]() {
        dash.renderCallback(0, info);
        dash.render(info);
        dash.animate(1.0f / 60.0f);
    };
    measureFrames(state, fake, frame, "vertex_uploads_per_frame");
    if (dash.state != 4) state.SkipWithError("the dashboard is not running");
}
BENCHMARK(BM_DashboardFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
