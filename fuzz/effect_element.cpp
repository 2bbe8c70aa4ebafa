// Fuzz harness of the render effects' scene elements: the input is one
// "GlareManager", "CubeMap" or "ParticleSystem" element as XML, read into
// an engine without GL that holds a mesh "Lamp1" (on the pre-render list)
// and a mesh "wall". The glare manager then resolves its names and fades
// through a few frames, the particle element respawns for a few frames.
// Whatever the element says, the ring sizes stay at least 1, the dynamic
// faces within the six, and every pointer resolved is an engine object.
#include <cstdint>
#include <cstdlib>

#include "Graphics/ParticleSystem.h"
#include "core/QuickXmlTreeVisitor.h"
#include "graphics/CubeMap.h"
#include "graphics/GlareManager.h"
#include "graphics/GraphicsEngine.h"
#include "graphics/IGlareObstructor.h"
#include "graphics/IGlareRenderer.h"
#include "graphics/MeshGraphics.h"
#include "graphics/RenderInfo.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    GraphicsEngine engine(nullptr, nullptr, "fuzz");
    MeshGraphics lamp;
    MeshGraphics wall;
    lamp.nameRef() = "Lamp1";
    wall.nameRef() = "wall";
    engine.addPreRenderMesh(&lamp);
    engine.addGraphics(&wall);
    RenderInfo info;
    {
        QuickXmlTreeVisitor v(data, size, nullptr, nullptr);
        if (v.enter("GlareManager")) {
            GlareManager m;
            m.initialize(nullptr, nullptr, &engine, v, false);
            engine.notifyResize(info);
            if (m.afterGlowNrBuffers < 1 || m.afterGlowNrFramesDelay < 1) abort();
            for (GlareGenerator* g : m.generators)
                for (IGlareRenderer* r : g->renderers)
                    if (r != static_cast<IGlareRenderer*>(&lamp) && r != static_cast<IGlareRenderer*>(&wall)) abort();
            for (GlareObstructor* o : m.obstructors)
                for (IGlareObstructor* r : o->obstructors)
                    if (r != static_cast<IGlareObstructor*>(&wall)) abort();
            m.setMode(GlareManager::kAfterglow, true);
            for (int i = 0; i < 3; ++i) m.animate(0.5f);
            m.setStrength(0.0f);
            m.animate(0.5f);
        } else if (v.enter("CubeMap")) {
            CubeMap c;
            c.initialize(nullptr, nullptr, &engine, v, false);
            if (c.dynamicSides == 0 || c.dynamicSides > CubeMap::kAllFaces) abort();
            c.generateNow(info);
        } else if (v.enter("ParticleSystem")) {
            ParticleSystem p;
            p.initialize(nullptr, nullptr, &engine, v, false);
            p.seedRandom(1);
            p.setActive(true);
            for (int i = 0; i < 3; ++i) p.animate(1.0f / 60.0f);
        }
    }
    engine.removeGraphics(&wall);
    engine.removeGraphics(&lamp);
    return 0;
}
