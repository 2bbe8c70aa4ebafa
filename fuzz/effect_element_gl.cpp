// Harness of the effect and sky elements on a real context (surfaceless
// Mesa, made once per process): the input is one "GlareManager", "CubeMap",
// "ShadowMap" or "DadozuRedez" element as XML, read into an engine with the
// context, built at the engine's first resize and drawn for two frames. The
// sizes these elements take from their attributes (star counts, glare
// buffers and rings, blur kernels, cube faces) are bounded: whatever the
// element says, the process's peak memory stays below kPeakLimitMb, which
// the scene harnesses without a context cannot show.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "FuzzInput.h"
#include "Graphics/DadozuRedez.h"
#include "core/QuickXmlTreeVisitor.h"
#include "gl/GLFunctions.h"
#include "gl/GLStateImpl.h"
#include "graphics/CubeMap.h"
#include "graphics/GlareManager.h"
#include "graphics/GraphicsEngine.h"
#include "graphics/RenderInfo.h"
#include "graphics/ShadowMap.h"
#include "platform/linux/HeadlessGLContext.h"

namespace {

// Peak resident memory allowed, in megabytes: the largest allowed sizes
// with the driver and the sanitizers' own use take well under this.
const long kPeakLimitMb = 1536;

// The process's peak resident memory in megabytes (VmHWM), or 0.
long peakMegabytes() {
    FILE* f = std::fopen("/proc/self/status", "r");
    if (!f) return 0;
    char line[256];
    long kb = 0;
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, "VmHWM:", 6) == 0) kb = std::atol(line + 6);
    std::fclose(f);
    return kb / 1024;
}

GLStateImpl* sharedContext() {
    static HeadlessGLContext headless;
    static GLStateImpl* context = nullptr;
    if (!context) {
        if (!headless.create(HeadlessGLContext::LegacyProfile) || !gl.load(&HeadlessGLContext::procAddress)) {
            std::fprintf(stderr, "effect_element_gl: no headless GL context\n");
            std::abort();
        }
        context = new GLStateImpl(true);
        context->setShaderPath(String("shaders/"));
        context->setTexturePath(String("textures/"));
    }
    return context;
}

template <typename T>
void runElement(GraphicsEngine& engine, GLStateImpl* context, System& system, QuickXmlTreeVisitor& v) {
    T element;
    element.initialize(&system, context, &engine, v, false);
    RenderInfo info;
    info.setGLContext(context);
    info.setScreen(64, 48, 1.0f);
    engine.notifyResize(info);
    for (int frame = 0; frame < 2; ++frame) engine.renderGraphics(0, info);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    GLStateImpl* context = sharedContext();
    InputSystem system(nullptr, 0);
    {
        GraphicsEngine engine(&system, context, String("fuzz"));
        QuickXmlTreeVisitor v(data, size, nullptr, engine.variables());
        if (v.enter("GlareManager"))
            runElement<GlareManager>(engine, context, system, v);
        else if (v.enter("CubeMap"))
            runElement<CubeMap>(engine, context, system, v);
        else if (v.enter("ShadowMap"))
            runElement<ShadowMap>(engine, context, system, v);
        else if (v.enter("DadozuRedez"))
            runElement<DadozuRedez>(engine, context, system, v);
    }
    gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
    while (gl.GetError() != GL_NO_ERROR) {
    }
    long peak = peakMegabytes();
    if (peak > kPeakLimitMb) {
        std::fprintf(stderr, "effect_element_gl: peak memory %ld MB is above %ld MB\n", peak, kPeakLimitMb);
        std::abort();
    }
    return 0;
}
