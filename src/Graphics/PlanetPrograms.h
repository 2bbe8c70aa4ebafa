#pragma once
// The programs both planet renderers build the same way: the forward pair
// by one name each (surface, then ocean), then the channel pairs normals,
// colours, positions and material, surface before ocean, and, only with
// multiple render targets, the "_multi" pair. Each program of a channel is
// named by its family's base ("planet_classic", "planet_classic_ocean") and
// the channel's suffix; make(base, fragment) builds it in the renderer's
// own form.
#include "RefPtr"
#include "String"
#include "gl/GLContext.h"
#include "graphics/PlanetTessProgramBinding.h"

struct PlanetProgramSlots {
    RefPtr<PlanetTessProgramBinding>* surface;
    RefPtr<PlanetTessProgramBinding>* ocean;
    // Normals, colours, positions, material and multi, each surface then
    // ocean.
    RefPtr<PlanetTessProgramBinding>* channels[10];
};

template <class Make>
void buildPlanetPrograms(System* system, GLContext* context, const String& surfaceBase, const String& oceanBase,
                         const PlanetProgramSlots& slots, Make make) {
    static const char* const kSuffixes[5] = {"_normals", "_colors", "_positions", "_material", "_multi"};
    *slots.surface = RefPtr<PlanetTessProgramBinding>(new PlanetTessProgramBinding(system, context, surfaceBase));
    *slots.ocean = RefPtr<PlanetTessProgramBinding>(new PlanetTessProgramBinding(system, context, oceanBase));
    bool multi = context && context->capabilities().multipleRenderTargets;
    for (int i = 0; i < 5; ++i) {
        if (i == 4 && !multi) break;
        *slots.channels[2 * i] = make(surfaceBase, surfaceBase + kSuffixes[i]);
        *slots.channels[2 * i + 1] = make(oceanBase, oceanBase + kSuffixes[i]);
    }
}
