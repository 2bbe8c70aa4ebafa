#pragma once
// TerrainShaderSet: what every level of the patch-mesh terrain shares: the
// grass, rock, snow and wire textures and the five terrain programs, each
// loaded from "<name>.vert" and "<name>.frag". Made once by the terrain.
//
// TerrainTessShaderSet: the same four textures and the four programs of the
// tessellated terrain, each loaded by name (".vert", ".tcs", ".tes" and
// ".frag").
#include "RefPtr"
#include "gl/Texture.h"
#include "Graphics/TerrainProgramBinding.h"
#include "graphics/TerrainTessProgramBinding.h"

class GLContext;
class System;

// The texture flags of the terrain's textures.
const uint32_t kTerrainTextureFlags = 3860;

class TerrainTextures {
public:
    // Loaded in the order snow, grass, rock, wire.
    void load(System* system, GLContext* context);

    RefPtr<Texture> grass;
    RefPtr<Texture> rock;
    RefPtr<Texture> snow;
    RefPtr<Texture> wire;
};

class TerrainShaderSet : public TerrainTextures {
public:
    static TerrainShaderSet* create(System* system, GLContext* context);

    RefPtr<TerrainProgramBinding> grid;
    RefPtr<TerrainProgramBinding> flat;
    RefPtr<TerrainProgramBinding> simple;
    RefPtr<TerrainProgramBinding> xl;
    RefPtr<TerrainProgramBinding> xlShadow;
};

class TerrainTessShaderSet : public TerrainTextures {
public:
    static TerrainTessShaderSet* create(System* system, GLContext* context);

    RefPtr<TerrainTessProgramBinding> grid;
    RefPtr<TerrainTessProgramBinding> flat;
    RefPtr<TerrainTessProgramBinding> shaded;
    RefPtr<TerrainTessProgramBinding> shadow;
};
