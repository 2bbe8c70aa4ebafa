#pragma once
// PlanetPrograms: the programs both planet renderers build the same way and
// the deferred channels they draw with them. build makes the forward pair by
// one name each (surface, then ocean), then the channel pairs normals,
// colours, positions and material, surface before ocean, and, only with
// multiple render targets, the "_multi" pair. Each program of a channel is
// named by its family's base ("planet_classic", "planet_classic_ocean") and
// the channel's suffix; make(base, fragment) builds it in the renderer's
// own form.
//
// A channel draws the surface with the channel's surface program, then the
// ocean with its ocean program; only the colours and all channels at once
// blend the ocean. How a pair is drawn is the renderer's (channel).
#include "RefPtr"
#include "String"
#include "gl/GLContext.h"
#include "graphics/PlanetTessProgramBinding.h"

class RenderInfo;
class System;

class PlanetPrograms {
public:
    virtual ~PlanetPrograms() {}

    // One deferred channel each.
    void renderNormals(RenderInfo& info) { channel(info, normalsProgram, oceanNormalsProgram, false); }
    void renderColors(RenderInfo& info) { channel(info, colorsProgram, oceanColorsProgram, true); }
    void renderPositions(RenderInfo& info) { channel(info, positionsProgram, oceanPositionsProgram, false); }
    void renderMaterial(RenderInfo& info) { channel(info, materialProgram, oceanMaterialProgram, false); }
    // Every channel at once; only with multiple render targets.
    void renderDeferred(RenderInfo& info) { channel(info, multiProgram, oceanMultiProgram, true); }

    RefPtr<PlanetTessProgramBinding> surfaceProgram;
    RefPtr<PlanetTessProgramBinding> oceanProgram;
    RefPtr<PlanetTessProgramBinding> normalsProgram;
    RefPtr<PlanetTessProgramBinding> oceanNormalsProgram;
    RefPtr<PlanetTessProgramBinding> colorsProgram;
    RefPtr<PlanetTessProgramBinding> oceanColorsProgram;
    RefPtr<PlanetTessProgramBinding> positionsProgram;
    RefPtr<PlanetTessProgramBinding> oceanPositionsProgram;
    RefPtr<PlanetTessProgramBinding> materialProgram;
    RefPtr<PlanetTessProgramBinding> oceanMaterialProgram;
    RefPtr<PlanetTessProgramBinding> multiProgram;
    RefPtr<PlanetTessProgramBinding> oceanMultiProgram;

protected:
    template <class Make>
    void build(System* system, GLContext* context, const String& surfaceBase, const String& oceanBase, Make make) {
        static const char* const kSuffixes[5] = {"_normals", "_colors", "_positions", "_material", "_multi"};
        RefPtr<PlanetTessProgramBinding>* const channels[10] = {
            &normalsProgram,   &oceanNormalsProgram,   &colorsProgram,   &oceanColorsProgram,
            &positionsProgram, &oceanPositionsProgram, &materialProgram, &oceanMaterialProgram,
            &multiProgram,     &oceanMultiProgram};
        surfaceProgram = RefPtr<PlanetTessProgramBinding>(new PlanetTessProgramBinding(system, context, surfaceBase));
        oceanProgram = RefPtr<PlanetTessProgramBinding>(new PlanetTessProgramBinding(system, context, oceanBase));
        bool multi = context && context->capabilities().multipleRenderTargets;
        for (int i = 0; i < 5; ++i) {
            if (i == 4 && !multi) break;
            *channels[2 * i] = make(surfaceBase, surfaceBase + kSuffixes[i]);
            *channels[2 * i + 1] = make(oceanBase, oceanBase + kSuffixes[i]);
        }
    }

    // Draws the surface with surface, then the ocean with ocean, blended
    // when blendOcean.
    virtual void channel(RenderInfo& info, const RefPtr<PlanetTessProgramBinding>& surface,
                         const RefPtr<PlanetTessProgramBinding>& ocean, bool blendOcean) = 0;
};
